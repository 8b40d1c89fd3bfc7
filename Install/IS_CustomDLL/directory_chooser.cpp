/*
 * A modal folder chooser built from a fixed dialog template: a path box, a list of the shown
 * folder's ancestors and subfolders, and OK and Cancel. showFolder rebuilds the list and rows_ in
 * step, so row i of the list is path rows_[i]; activating a row shows that path. onOK turns the
 * typed path into the result, offering to create a missing folder. Choose runs the dialog and
 * returns chosen_, which only onOK sets. CreatePathRecursive offers the same creation to other
 * callers.
 */
#include "Install/IS_CustomDLL/directory_chooser.h"

#include <QListWidget>

#include <cerrno>
#include <filesystem>

#include "platform/drives/directory_listing.h"
#include "platform/drives/path_convert.h"
#include "platform/ui/message_box_service.h"
#include "platform/ui/window_helpers.h"

namespace kvx_custom {

namespace fs = std::filesystem;
namespace ui = platform::ui;

namespace {

// An empty path is one on no mapped drive.
bool createNative(const std::string& path, std::error_code& error) {
    // An empty path is reported as missing rather than handed to create_directories.
    if (path.empty()) {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
        return false;
    }
    // Creates each missing level; std::filesystem answers false, with no error set, when nothing
    // had to be created.
    return fs::create_directories(path, error);
}

// One trailing separator goes, unless it is the root's or follows a drive's colon.
std::string withoutTrailingSeparator(std::string path) {
    // "/a/" becomes "/a" and "a//" becomes "a/"; "/" and "C:/" are kept whole.
    if (path.size() > 1 && platform::isPathSeparator(path.back()) && path[path.size() - 2] != ':') path.pop_back();
    return path;
}

}  // namespace

bool CreatePathRecursive(const std::string& path, std::error_code& error) {
    return createNative(platform::nativePathOrEmpty(path), error);
}

ui::DialogSpec ChooserTemplate() {
    using namespace platform::ui;
    DialogSpec spec;
    spec.style = ws::Popup | ws::Caption | ws::SysMenu | ds::ModalFrame | ds::SetFont;
    spec.x = 36;
    spec.y = 24;
    spec.cx = 167;
    spec.cy = 167;
    spec.caption = "Open";
    spec.fontFace = "Helv";
    spec.fontPoints = 8;
    ControlSpec current = makeControl(kCurrentDirBox, ControlKind::Edit, "", 45, 17, 91, 14, ws::Disabled);
    // Built hidden: this box only carries the shown folder's text, which onCommand copies into the
    // path box.
    current.style &= ~ws::Visible;
    spec.controls = {
        makeControl(-1, ControlKind::Static, "Please choose a folder.", 8, 4, 75, 11),
        makeControl(-1, ControlKind::Static, "&Path:", 8, 20, 35, 9),
        current,
        makeControl(kFileNameBox, ControlKind::Edit, "", 141, 17, 18, 14, ws::Disabled),
        makeControl(kPathBox, ControlKind::Edit, "", 8, 33, 151, 14, ws::Border | ws::TabStop | es::AutoHScroll),
        makeControl(-1, ControlKind::Static, "&Directories:", 8, 51, 76, 9),
        makeControl(kFolderList, ControlKind::ListBox, "", 8, 62, 96, 99, ws::Border | ws::VScroll | ws::TabStop),
        makeControl(IdOk, ControlKind::Button, "OK", 109, 121, 50, 14, bs::DefPushButton | ws::TabStop),
        makeControl(IdCancel, ControlKind::Button, "Cancel", 109, 140, 50, 14, ws::TabStop),
    };
    return spec;
}

DirectoryChooser::DirectoryChooser(QWidget* owner, const std::string& initialDirectory, const std::string& title)
    : Dialog(ChooserTemplate(), owner), owner_(owner) {
    if (!title.empty()) ui::setWindowTitleText(this, QString::fromStdString(title));
    std::error_code ec;
    const std::string initial = platform::nativePathOrEmpty(initialDirectory);
    // An initial folder that is missing or not a directory falls back to the process's current
    // directory; a usable one is made absolute and normalised.
    current_ = !initial.empty() && fs::is_directory(initial, ec) ? fs::absolute(initial, ec).lexically_normal().string()
                                                                 : fs::current_path(ec).string();
    // Drops a trailing '/' so that joins such as current_ + "/" + name never double it; "/" alone
    // is kept.
    if (current_.size() > 1 && current_.back() == '/') current_.pop_back();
    if (auto* list = controlAs<QListWidget>(kFolderList))
        QObject::connect(list, &QListWidget::itemActivated, this,
                         [this, list](QListWidgetItem* item) { openRow(list->row(item)); });
}

std::optional<std::string> DirectoryChooser::Choose() {
    // Reset first, so that Cancel, or an OK that ends without a folder, answers empty.
    chosen_.reset();
    doModal();
    return chosen_;
}

std::vector<std::string> DirectoryChooser::listedFolders() const { return rows_; }

void DirectoryChooser::openRow(int row) {
    // A copy: showing the folder rebuilds the rows.
    if (row >= 0 && static_cast<std::size_t>(row) < rows_.size())
        showFolder(std::string(rows_[static_cast<std::size_t>(row)]));
}

bool DirectoryChooser::onInitDialog() {
    // Centred over the owner's client area on the screen; without an owner, on the screen.
    CenterWindow(this, owner_);
    keepPlacement();
    showItem(kFileNameBox, false);
    showItem(kCurrentDirBox, false);
    showFolder(current_);
    if (QWidget* path = control(kPathBox)) {
        path->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

void DirectoryChooser::showFolder(const std::string& folder) {
    current_ = folder;
    rows_.clear();
    auto* list = controlAs<QListWidget>(kFolderList);
    if (list) list->clear();
    // The folder's ancestors from the root down to it, then its own folders, each level indented.
    std::vector<std::string> chain;
    // Walks up by parent_path, putting each level in front, so "/a/b" gives "/", "/a", "/a/b"; the
    // break stops at the root, whose parent is itself.
    for (fs::path p(folder); !p.empty(); p = p.parent_path()) {
        chain.insert(chain.begin(), p.string());
        if (p == p.parent_path()) break;
    }
    int depth = 0;
    for (const std::string& dir : chain) {
        // The root has an empty filename, so its row shows "/" itself.
        const std::string name = dir == "/" ? dir : fs::path(dir).filename().string();
        rows_.push_back(dir);
        if (list) list->addItem(QString(depth * 2, QLatin1Char(' ')) + QString::fromStdString(name));
        ++depth;
    }
    if (auto entries = platform::listDirectory(folder)) {
        for (const auto& entry : *entries) {
            // Only directories, and none whose name starts with a dot, so ".", ".." and hidden
            // folders stay out of the list.
            if (entry.kind != platform::DirectoryEntryKind::Directory || entry.name[0] == '.') continue;
            // Under the root the separator is not doubled.
            rows_.push_back(folder == "/" ? "/" + entry.name : folder + "/" + entry.name);
            if (list) list->addItem(QString(depth * 2, QLatin1Char(' ')) + QString::fromStdString(entry.name));
        }
    }
    // Selects the folder's own row, the last one of its chain; its subfolders sit one indent
    // deeper because depth kept counting.
    if (list) list->setCurrentRow(static_cast<int>(chain.size()) - 1);
    // The chooser writes its folder into the current-directory box, which the path box follows.
    setItemText(kCurrentDirBox, QString::fromStdString(current_));
}

bool DirectoryChooser::onCommand(int id, int code) {
    // showFolder's change to the current-directory box lands here and is copied into the path box,
    // which is how the path box follows the shown folder.
    if (id == kCurrentDirBox && code == ui::notify::Changed) {
        setItemText(kPathBox, itemText(kCurrentDirBox));
        return true;
    }
    return Dialog::onCommand(id, code);
}

void DirectoryChooser::onOK() {
    setItemText(kFileNameBox, QString());
    std::string typed = withoutTrailingSeparator(itemText(kPathBox).left(259).toStdString());
    if (typed.empty()) return;
    // A relative path is taken from the folder the list shows.
    if (!platform::isDriveFormPath(typed) && !platform::isPathSeparator(typed[0])) typed = current_ + "/" + typed;
    const std::string native = platform::nativePathOrEmpty(typed);
    std::error_code ec;
    const fs::file_status status = fs::status(native, ec);
    if (fs::is_directory(status)) {
        chosen_ = typed;
        // The answer travels in chosen_, which Choose returns, not in the code the dialog ends
        // with.
        endDialog(ui::IdCancel);
        return;
    }
    if (fs::exists(status)) {
        // Something of that name that is no folder cannot be the installation folder.
        ui::messageBoxes().show(this, std::make_error_code(std::errc::not_a_directory).message(), "Error",
                                ui::mb::Ok | ui::mb::IconInformation);
        return;
    }
    // snprintf cuts an overlong path so the message fits the buffer.
    char text[1024];
    std::snprintf(text, sizeof text,
                  "You have entered the following folder specification:\n\n%s\n\n\nThis folder does not exist. "
                  "Should Setup create it for you?",
                  typed.c_str());
    // Any answer but Yes returns with the dialog still open for another try.
    if (ui::messageBoxes().show(this, text, "Confirm New Folder", ui::mb::YesNo | ui::mb::IconQuestion) != ui::IdYes)
        return;
    // After a failed creation the error is shown and the dialog still closes, with chosen_ empty,
    // so Choose answers nothing.
    if (createNative(native, ec)) {
        chosen_ = typed;
    } else {
        ui::messageBoxes().show(nullptr, ec.message(), "Error", ui::mb::Ok | ui::mb::IconInformation);
    }
    endDialog(ui::IdCancel);
}

void DirectoryChooser::onCancel() { endDialog(ui::IdCancel); }

}  // namespace kvx_custom
