/*
 * A modal chooser of a file or a folder that never leaves one root directory. The root is kept
 * twice: as the caller gave it (rootText_, in drive form or slash form), which is how results are
 * written, and as a normalised native path (nativeRoot_), which is what is read; below_ holds the
 * folder names from the root down to the folder on show. relist reads that folder, keeps its
 * folders and, in file mode, the files that match the chosen filter, and refills the list, the
 * folder line and the Up button. Double clicks, OK, Up and the type combo lead through activate,
 * enterFolder, goUp and relist, and choose ends the dialog with IdOk and the path that run
 * returns. setFilters and setInitialDirectory belong before run, as onInitDialog fills the combo
 * and the first listing from them.
 */
#include "platform/ui/rooted_file_dialog.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>

#include "platform/confine/real_root.h"
#include "platform/drives/directory_listing.h"
#include "platform/drives/path_convert.h"
#include "platform/text/ascii.h"
#include "platform/ui/static_text.h"

namespace platform::ui {

using namespace rooted_chooser;

namespace {

// Builds an absolute slash path, e.g. {"home","u"} gives "/home/u"; no components gives "/".
std::string joinNative(const std::vector<std::string>& components) {
    std::string out;
    for (const std::string& c : components) out += "/" + c;
    return out.empty() ? std::string("/") : out;
}

// Backtracks greedily: after a mismatch the last '*' is retried one name character further on. For
// "*.txt" against "a.txt", '.' fails on 'a', the star then takes "a", and ".txt" matches.
bool globMatch(const char* pattern, const char* name) {
    // '*' any run, '?' one character, everything else itself without regard to ASCII case.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || (*pattern && ascii::toLower(*pattern) == ascii::toLower(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

}  // namespace

// Sizes are dialog units. File mode adds the type label and combo and names the OK button "Open";
// an empty title becomes "Open" or "Browse for Folder" and an empty root label "Root:". Both edits
// are read-only, so entries are named only by picking them in the list.
DialogSpec RootedFileDialog::makeTemplate(Mode mode, const std::string& title, const std::string& rootLabel) {
    const bool files = mode == Mode::Files;
    DialogSpec spec;
    spec.style = ws::Popup | ws::Caption | ws::SysMenu | ds::ModalFrame | ds::SetFont;
    spec.fontFace = "MS Shell Dlg";
    spec.fontPoints = 8;
    spec.caption = !title.empty() ? title : files ? "Open" : "Browse for Folder";
    spec.cx = 280;
    spec.cy = 177;
    const std::uint32_t tab = ws::TabStop;
    spec.controls = {
        platform::ui::makeControl(RootLabel, ControlKind::Static, rootLabel.empty() ? "Root:" : rootLabel, 7, 9, 42, 8,
                                  ss::NoPrefix),
        platform::ui::makeControl(RootField, ControlKind::Edit, "", 52, 7, 196, 12,
                                  es::ReadOnly | es::AutoHScroll | ws::Border | tab),
        platform::ui::makeControl(UpButton, ControlKind::Button, "Up", 252, 6, 21, 14, bs::PushButton | tab),
        platform::ui::makeControl(FolderText, ControlKind::Static, "", 7, 24, 266, 8,
                                  ss::NoPrefix | ss::LeftNoWordWrap),
        platform::ui::makeControl(List, ControlKind::ListBox, "", 7, 35, 266, 100, ws::Border | ws::VScroll | tab),
        platform::ui::makeControl(NameLabel, ControlKind::Static, files ? "File name:" : "Folder:", 7, 142, 42, 8, 0),
        platform::ui::makeControl(NameField, ControlKind::Edit, "", 52, 140, 160, 12,
                                  es::ReadOnly | es::AutoHScroll | ws::Border | tab),
    };
    if (files) {
        spec.controls.push_back(
            platform::ui::makeControl(TypeLabel, ControlKind::Static, "Files of type:", 7, 158, 44, 8, 0));
        spec.controls.push_back(
            platform::ui::makeControl(TypeCombo, ControlKind::ComboBox, "", 52, 156, 160, 60, 0x3 | tab));
    }
    spec.controls.push_back(platform::ui::makeControl(IdOk, ControlKind::Button, files ? "Open" : "OK", 220, 139, 53,
                                                      14, bs::DefPushButton | tab));
    spec.controls.push_back(platform::ui::makeControl(IdCancel, ControlKind::Button, "Cancel", 220, 156, 53, 14, tab));
    return spec;
}

RootedFileDialog::RootedFileDialog(Mode mode, const std::string& title, const std::string& root, QWidget* parent,
                                   const std::string& rootLabel)
    : Dialog(makeTemplate(mode, title, rootLabel), parent), mode_(mode), rootText_(root.empty() ? "/" : root) {
    driveForm_ = isDriveFormPath(rootText_);
    // When the root cannot be converted or normalised nativeRoot_ stays empty: the list then shows
    // nothing and setInitialDirectory leaves the dialog at the root.
    if (NativePath native = toNativePath(rootText_)) {
        if (const auto components = normalPathComponents(native.path)) nativeRoot_ = joinNative(*components);
    }
}

void RootedFileDialog::setFilters(const std::vector<std::pair<std::string, std::string>>& filters) {
    filters_ = filters;
    // A new filter set starts at its first entry.
    filter_ = 0;
}

void RootedFileDialog::setInitialDirectory(const std::string& directory) {
    // Cleared first so that any failure below leaves the dialog at the root.
    below_.clear();
    if (nativeRoot_.empty() || directory.empty()) return;
    NativePath native = toNativePath(directory);
    if (!native) return;
    // Empty when the directory is not inside the root, which also leaves the dialog at the root.
    const auto wanted = componentsBelowRoot(nativeRoot_, native.path);
    if (!wanted) return;
    // As deep as the folders exist, can be named and stay inside the root.
    confine::RealRoot held(nativeRoot_);
    for (const std::string& name : *wanted) {
        // A backslash could not be written into the result paths; relist hides such names for the
        // same reason.
        if (name.find('\\') != std::string::npos) break;
        below_.push_back(name);
        const Result<confine::InsideEntry> inside = held.find(nativeFolder());
        if (!inside || !inside->directory) {
            below_.pop_back();
            break;
        }
    }
}

// A separator is added only when the text does not already end in one: root "C:\" with {"x","y"}
// gives "C:\x\y", root "/" with {"a"} gives "/a".
std::string RootedFileDialog::pathFor(const std::vector<std::string>& components) const {
    const char separator = driveForm_ ? '\\' : '/';
    std::string out = rootText_;
    for (const std::string& c : components) {
        if (out.empty() || !isPathSeparator(out.back())) out += separator;
        out += c;
    }
    return out;
}

std::string RootedFileDialog::currentFolder() const { return pathFor(below_); }

// Always slash form. out.back() is read only when below_ has names, and below_ gets names only
// when nativeRoot_ is set.
std::string RootedFileDialog::nativeFolder() const {
    std::string out = nativeRoot_;
    for (const std::string& c : below_) {
        if (out.back() != '/') out += '/';
        out += c;
    }
    return out;
}

std::vector<std::string> RootedFileDialog::listedNames() const {
    std::vector<std::string> names;
    for (const Entry& e : entries_) names.push_back(e.name);
    return names;
}

// Patterns are split at ';' and trimmed of spaces; "*.*" and "*" match every name, even one
// without a dot, and an empty piece matches nothing. "*.txt; *.log" matches "Notes.TXT". The loop
// condition also tests the piece after the last ';'.
bool RootedFileDialog::matchesFilter(const std::string& name, const std::string& patterns) {
    std::size_t start = 0;
    while (start <= patterns.size()) {
        std::size_t end = patterns.find(';', start);
        if (end == std::string::npos) end = patterns.size();
        std::string pattern = patterns.substr(start, end - start);
        pattern.erase(0, pattern.find_first_not_of(' '));
        pattern.erase(pattern.find_last_not_of(' ') + 1);
        if (pattern == "*.*" || pattern == "*" || (!pattern.empty() && globMatch(pattern.c_str(), name.c_str())))
            return true;
        start = end + 1;
    }
    return false;
}

bool RootedFileDialog::onInitDialog() {
    Dialog::onInitDialog();
    setItemText(RootField, QString::fromStdString(rootText_));
    if (auto* up = controlAs<QPushButton>(UpButton)) up->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    if (auto* list = controlAs<QListWidget>(List)) {
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        QObject::connect(list, &QListWidget::itemDoubleClicked, this,
                         [this, list](QListWidgetItem* item) { activate(list->row(item)); });
    }
    if (auto* combo = controlAs<QComboBox>(TypeCombo)) {
        // Signals are blocked while the combo fills, so filling sends no selection change; the
        // listing comes from relist just below.
        const QSignalBlocker quiet(combo);
        for (const auto& [description, patterns] : filters_) combo->addItem(QString::fromStdString(description));
        combo->setCurrentIndex(filters_.empty() ? -1 : 0);
    }
    relist();
    if (QWidget* list = control(List)) {
        // Returns false once it has put the focus on the list itself.
        list->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

void RootedFileDialog::relist() {
    entries_.clear();
    std::vector<DirectoryEntry> listing;
    const std::string folder = nativeFolder();
    // A folder that cannot be read lists nothing.
    if (!nativeRoot_.empty()) listing = listDirectory(folder).valueOr({});  // unreadable: empty
    std::vector<Entry> files;
    const std::string patterns = filter_ >= 0 && filter_ < static_cast<int>(filters_.size())
                                     ? filters_[static_cast<std::size_t>(filter_)].second
                                     : std::string("*");
    // Resolving the root costs work, so it happens only when a link is met.
    std::optional<confine::RealRoot> held;  // resolved at the first link
    for (const DirectoryEntry& e : listing) {
        if (e.name.find('\\') != std::string::npos) continue;  // cannot be named in the kit's paths
        if (e.symbolicLink) {
            if (!held) held.emplace(nativeRoot_);
            // A link whose target the resolved root cannot place inside the root is left out.
            if (!held->find(folder + (folder.back() == '/' ? "" : "/") + e.name)) continue;  // leads out
        }
        if (e.kind == DirectoryEntryKind::Directory)
            entries_.push_back(Entry{e.name, true});
        else if (e.kind == DirectoryEntryKind::File && mode_ == Mode::Files && matchesFilter(e.name, patterns))
            files.push_back(Entry{e.name, false});
    }
    // Folders come first, then the matching files, each group in the listing's order.
    entries_.insert(entries_.end(), files.begin(), files.end());

    if (auto* list = controlAs<QListWidget>(List)) {
        // Refilled with signals blocked; showSelection at the end then reads the empty selection
        // and clears the name field.
        const QSignalBlocker quiet(list);
        list->clear();
        const QIcon folder = style()->standardIcon(QStyle::SP_DirIcon);
        const QIcon file = style()->standardIcon(QStyle::SP_FileIcon);
        for (const Entry& e : entries_)
            list->addItem(new QListWidgetItem(e.folder ? folder : file, QString::fromStdString(e.name)));
    }
    if (auto* text = controlAs<StaticText>(FolderText)) {
        const QString path = QString::fromStdString(currentFolder());
        // Shortened in the middle to fit the control's width.
        text->setText(QFontMetrics(text->font()).elidedText(path, Qt::ElideMiddle, text->width()));
    }
    enableItem(UpButton, !atRoot());
    showSelection();
}

int RootedFileDialog::selectedRow() const {
    // The row the user picked (the list's current row alone may only be where the focus came in).
    auto* list = controlAs<QListWidget>(List);
    if (!list) return -1;
    const QList<QListWidgetItem*> picked = list->selectedItems();
    return picked.isEmpty() ? -1 : list->row(picked.front());
}

// The name field shows the picked entry only when its kind suits the mode, a folder in folder mode
// and a file in file mode; otherwise it is emptied.
void RootedFileDialog::showSelection() {
    const int row = selectedRow();
    QString name;
    if (row >= 0 && row < static_cast<int>(entries_.size())) {
        const Entry& e = entries_[static_cast<std::size_t>(row)];
        if (e.folder == (mode_ == Mode::Folders)) name = QString::fromStdString(e.name);
    }
    setItemText(NameField, name);
}

// The first entry whose name is exactly equal becomes current; false when there is none or the
// list control is missing.
bool RootedFileDialog::selectEntry(const std::string& name) {
    auto* list = controlAs<QListWidget>(List);
    for (std::size_t i = 0; list && i < entries_.size(); ++i) {
        if (entries_[i].name == name) {
            list->setCurrentRow(static_cast<int>(i));
            showSelection();
            return true;
        }
    }
    return false;
}

// Only a listed folder can be entered, so below_ grows only by names relist accepted.
bool RootedFileDialog::enterFolder(const std::string& name) {
    for (const Entry& e : entries_) {
        if (e.folder && e.name == name) {
            below_.push_back(name);
            relist();
            return true;
        }
    }
    return false;
}

void RootedFileDialog::goUp() {
    if (below_.empty()) return;
    below_.pop_back();
    relist();
}

void RootedFileDialog::activate(int row) {
    if (row < 0 || row >= static_cast<int>(entries_.size())) return;
    // Copied, because enterFolder's relist clears entries_ while the name is still in use.
    const Entry e = entries_[static_cast<std::size_t>(row)];
    if (e.folder) {
        enterFolder(e.name);
    } else if (mode_ == Mode::Files) {
        std::vector<std::string> path = below_;
        path.push_back(e.name);
        choose(path);
    }
}

void RootedFileDialog::choose(const std::vector<std::string>& components) {
    chosen_ = pathFor(components);
    endDialog(IdOk);
}

// File mode with nothing picked does nothing. Folder mode chooses a picked folder, or else the
// folder on show: in /data/a with b picked the result is /data/a/b.
void RootedFileDialog::onOK() {
    const int row = selectedRow();
    const bool selected = row >= 0 && row < static_cast<int>(entries_.size());
    if (mode_ == Mode::Files) {
        if (selected) activate(row);  // a folder opens, a file is chosen
        return;
    }
    std::vector<std::string> path = below_;
    if (selected && entries_[static_cast<std::size_t>(row)].folder)
        path.push_back(entries_[static_cast<std::size_t>(row)].name);
    choose(path);
}

bool RootedFileDialog::onCommand(int id, int code) {
    if (id == UpButton && code == notify::Clicked) {
        goUp();
        return true;
    }
    if (id == List && code == notify::SelChange) {
        showSelection();
        return true;
    }
    if (id == TypeCombo && code == notify::SelChange) {
        // An empty combo gives index -1, for which relist uses "*".
        if (auto* combo = controlAs<QComboBox>(TypeCombo)) filter_ = combo->currentIndex();
        relist();
        return true;
    }
    return Dialog::onCommand(id, code);
}

std::optional<std::string> RootedFileDialog::run() {
    // Reset so that a cancel after an earlier run does not return the old choice.
    chosen_.reset();
    if (doModal() != IdOk) return std::nullopt;
    return chosen_;
}

}  // namespace platform::ui
