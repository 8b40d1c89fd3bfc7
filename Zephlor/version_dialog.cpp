// A small stand-in for the outside about and version dialog library: a dialog that lists the named
// files with the versions their records carry, the product line and the added texts.
#include "Zephlor/version_dialog.h"

#include <QPushButton>

#include <cstdarg>
#include <string>
#include <vector>

#include "platform/module/version_record.h"
#include "platform/ui/dialog.h"
#include "platform/ui/report_list.h"

namespace {

std::string versionText(const std::string& path) {
    const platform::Result<platform::VersionRecord> record = platform::readVersionRecordFromFile(path);
    if (!record) return "(no version)";
    const auto& f = record->fixed;
    return std::to_string(f.fileVersionMS >> 16) + "." + std::to_string(f.fileVersionMS & 0xFFFF) + "." +
           std::to_string(f.fileVersionLS >> 16) + "." + std::to_string(f.fileVersionLS & 0xFFFF);
}

// A report list that answers cell queries from its own rows: column 0 gives the name and every
// other column gives the version. A row outside the vector gives an empty string. The rows must be
// filled before setRowCount announces them.
class FileList : public platform::ui::ReportList {
public:
    explicit FileList(QWidget* parent) : ReportList(parent) {}
    QString cellText(int row, int column) const override {
        if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return QString();
        return QString::fromStdString(column == 0 ? rows[row].first : rows[row].second);
    }
    std::vector<std::pair<std::string, std::string>> rows;
};

class StandInDialog final : public VersionDialog {
public:
    StandInDialog(QWidget* owner, std::string title, std::vector<std::string> files)
        : owner_(owner), title_(std::move(title)), files_(std::move(files)) {}

    // Appends each argument from text up to the first null pointer, so repeated calls accumulate
    // lines in call order.
    void AddText(const char* text, ...) override {
        va_list args;
        va_start(args, text);
        for (const char* t = text; t; t = va_arg(args, const char*)) texts_.emplace_back(t);
        va_end(args);
    }

    // A null directory is stored as empty, and the file names are then used exactly as given.
    void SetDirectory(const char* directory) override { directory_ = directory ? directory : ""; }

    void Show() override {
        using namespace platform::ui;
        std::string lines;
        // Separators go only between entries, so {"A", "B"} becomes "A\nB" with no leading or
        // trailing newline.
        for (const std::string& t : texts_) lines += (lines.empty() ? "" : "\n") + t;
        DialogSpec spec;
        spec.style = ws::Popup | ws::Caption | ws::SysMenu | ds::ModalFrame | ds::SetFont;
        spec.fontFace = "MS Sans Serif";
        spec.fontPoints = 8;
        spec.caption = title_.empty() ? "Versions" : title_;
        spec.cx = 260;
        spec.cy = 190;
        spec.controls = {
            makeControl(kVersionListId, ControlKind::ReportList, "", 7, 7, 246, 120, ws::TabStop | ws::Border),
            makeControl(kVersionTextId, ControlKind::Static, lines, 7, 132, 246, 32, ss::NoPrefix),
            makeControl(IdOk, ControlKind::Button, "OK", 105, 169, 50, 14, ws::TabStop | ws::Group | bs::DefPushButton),
        };
        // The list's cells come from this dialog's rows: replace the generic list by ours.
        Dialog dialog(spec, owner_);
        // The generic list built from the spec is hidden, and a FileList takes its place with the
        // same geometry and the same kitId.
        auto* generic = dialog.controlAs<ReportList>(kVersionListId);
        auto* list = new FileList(&dialog);
        list->setGeometry(generic->geometry());
        list->setProperty("kitId", kVersionListId);
        generic->hide();
        // The columns split the list's width 3:2, less 4 from the second; a width of 400 gives 240
        // and 156.
        list->insertColumn(0, QStringLiteral("File"), generic->width() * 3 / 5);
        list->insertColumn(1, QStringLiteral("Version"), generic->width() * 2 / 5 - 4);
        std::string dir = directory_;
        // A '/' is added only to a non-empty directory without a closing separator, so "/kit/bin"
        // becomes "/kit/bin/" and "" stays empty.
        if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
        for (const std::string& name : files_) list->rows.emplace_back(name, versionText(dir + name));
        list->setRowCount(static_cast<int>(list->rows.size()));
        list->setObjectName(QStringLiteral("versionList"));
        list->show();
        // Blocks until the dialog closes. FileList is a child of the local dialog, so Qt destroys
        // it together with the dialog when Show returns.
        dialog.doModal();
    }

    // The base destructor is protected, so Release is the only way to end the object; the pointer
    // must not be used afterwards.
    void Release() override { delete this; }

private:
    QWidget* owner_;
    std::string title_;
    std::vector<std::string> files_;
    std::string directory_;
    std::vector<std::string> texts_;
};

}  // namespace

extern "C" {

// Always returns null; it only has to be found by name.
__attribute__((visibility("default"))) void* GetPopupMsgObj() { return nullptr; }

__attribute__((visibility("default"))) VersionDialog* GetAboutDialog(platform::ui::WindowHandle owner,
                                                                     const char* title, const char* productName,
                                                                     const char* productVersion, ...) {
    std::vector<std::string> files;
    va_list args;
    va_start(args, productVersion);
    // Stops at the first null pointer or after 256 names; any further arguments are not read.
    for (const char* f = va_arg(args, const char*); f && files.size() < 256; f = va_arg(args, const char*))
        files.emplace_back(f);
    va_end(args);
    auto* dialog = new StandInDialog(owner, title ? title : "", std::move(files));
    std::string product = productName ? productName : "";
    // The version is joined with a space only when a name precedes it, and an empty version is
    // left out: "Layout Editor" and "1.0" give "Layout Editor 1.0", while a null name and "1.0"
    // give "1.0".
    if (productVersion && *productVersion) product += std::string(product.empty() ? "" : " ") + productVersion;
    // Added before the caller can call AddText, so the product line always comes first.
    if (!product.empty()) dialog->AddText(product.c_str(), static_cast<const char*>(nullptr));
    return dialog;
}

__attribute__((visibility("default"))) VersionDialog* GetVersionDialog(int count, char** fileNames) {
    std::vector<std::string> files;
    // Null entries are skipped, and a null array or a count of zero or less gives an empty list.
    for (int i = 0; fileNames && i < count; ++i)
        if (fileNames[i]) files.emplace_back(fileNames[i]);
    return new StandInDialog(nullptr, "Versions", std::move(files));
}
}
