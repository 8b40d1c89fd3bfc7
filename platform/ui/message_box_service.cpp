/*
 * Supplies the layer's built-in message-box and chooser services and the accessors that choose
 * between them and a service a program installs. A box becomes a dialog spec sized in dialog units
 * from the measured text, an optional icon and a centred row of the type's buttons;
 * LayerMessageBox then runs it modally and answers with the id of the button that ended it. A file
 * request goes to the rooted chooser when it names a root and to Qt's widget file dialog
 * otherwise, while a folder request always goes to the rooted chooser. An installed service
 * pointer is process-wide, and while it is null the built-in object answers.
 */
#include "platform/ui/message_box_service.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

#include "platform/confine/real_root.h"
#include "platform/ui/application.h"
#include "platform/ui/dialog.h"
#include "platform/ui/rooted_file_dialog.h"
#include "platform/ui/text_metrics.h"

namespace platform::ui {

// An unknown button-set value falls to a single OK, so the list is never empty, which show's use
// of front() depends on; mb::YesNo, for example, gives ("&Yes", IdYes), ("&No", IdNo).
std::vector<std::pair<std::string, int>> standardButtons(unsigned type) {
    switch (type & mb::ButtonMask) {
        case mb::Ok: return {{"OK", IdOk}};
        case mb::OkCancel: return {{"OK", IdOk}, {"Cancel", IdCancel}};
        case mb::AbortRetryIgnore: return {{"&Abort", IdAbort}, {"&Retry", IdRetry}, {"&Ignore", IdIgnore}};
        case mb::YesNoCancel: return {{"&Yes", IdYes}, {"&No", IdNo}, {"Cancel", IdCancel}};
        case mb::YesNo: return {{"&Yes", IdYes}, {"&No", IdNo}};
        case mb::RetryCancel: return {{"&Retry", IdRetry}, {"Cancel", IdCancel}};
        default: return {{"OK", IdOk}};
    }
}

namespace {

// Zero stands for no icon, and show then leaves out the icon control and its 28-unit column.
int iconForType(unsigned type) {
    switch (type & mb::IconMask) {
        case mb::IconStop: return IconStopId;
        case mb::IconQuestion: return IconQuestionId;
        case mb::IconExclamation: return IconExclamationId;
        case mb::IconInformation: return IconInformationId;
        default: return 0;
    }
}

// The layer's own box: icon, text, a centred row of the type's buttons.
class LayerMessageBox : public Dialog {
public:
    LayerMessageBox(const DialogSpec& spec, QWidget* owner, std::vector<int> ids)
        : Dialog(spec, owner), ids_(std::move(ids)) {}

protected:
    // The default button has the focus.
    bool onInitDialog() override {
        if (QWidget* button = control(defaultButtonId())) {
            button->setFocus(Qt::OtherFocusReason);
            return false;
        }
        return true;
    }

    bool onCommand(int id, int code) override {
        if (code != notify::Clicked) return false;
        // Esc and the close box arrive as 2; they end the box only when it has no other way out
        // than Cancel or a single button.
        if (id == IdCancel && std::find(ids_.begin(), ids_.end(), IdCancel) == ids_.end()) {
            // With YesNo (ids Yes and No) Esc is swallowed and the box stays open; with the
            // single-button Ok set it is turned into IdOk and ends the box.
            if (ids_.size() != 1) return true;
            id = ids_.front();
        }
        // Only the box's own buttons end it (F1's help command, for one, does not).
        if (std::find(ids_.begin(), ids_.end(), id) == ids_.end()) return Dialog::onCommand(id, code);
        endDialog(id);
        return true;
    }

private:
    std::vector<int> ids_;
};

class QtMessageBoxes : public MessageBoxService {
public:
    int show(WindowHandle owner, const std::string& text, const std::string& caption, unsigned type) override {
        // Without an application object no window is made: the text goes to stderr and the answer
        // is the set's first button, IdYes for YesNoCancel.
        if (!qApp) {
            std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
            return standardButtons(type).front().second;
        }
        DialogSpec spec;
        spec.style = ws::Popup | ws::Caption | ws::SysMenu | ds::ModalFrame;
        spec.caption = caption;
        const QFont font = defaultDialogFont();
        const BaseUnits units = dialogBaseUnits(font);
        const Size extent = plainTextExtent(QFontMetrics(font), QString::fromStdString(text), false);
        // Pixels become dialog units, rounded up: a horizontal unit is a quarter of the base
        // width, a vertical one an eighth of the base height; 200 px with units.x 8 gives (800 +
        // 7) / 8 = 100.
        const int textW = (extent.cx * 4 + units.x - 1) / units.x;
        const int textH = (extent.cy * 8 + units.y - 1) / units.y;
        const int icon = iconForType(type);
        const auto buttons = standardButtons(type);
        const int count = static_cast<int>(buttons.size());
        // The width is the largest of 120, the text plus margins (42 with the icon column, 14
        // without) and the button row plus 10; three buttons need 3 * 54 + 10 = 172.
        int width = std::max({120, textW + (icon ? 42 : 14), count * 54 + 10});
        // The text or icon height (at least 8), then 14 units of margins and 21 for the button row
        // along the bottom.
        int height = std::max(textH, icon ? 20 : 8) + 14 + 21;
        spec.cx = width;
        spec.cy = height;
        if (icon) {
            ControlSpec c = makeControl(-1, ControlKind::Static, "", 7, 7, 20, 20, ss::Icon);
            c.titleOrdinal = icon;
            spec.controls.push_back(c);
        }
        spec.controls.push_back(
            makeControl(-1, ControlKind::Static, text, icon ? 35 : 7, 7, textW, textH, ss::Left | ss::NoPrefix));
        // The default button's index sits in bits 8 and up; an index at or past count makes no
        // button the default.
        const unsigned def = (type & mb::DefMask) >> 8;
        // Centres the row: count * 54 - 4 is its width (50-unit buttons, 4 apart); width 120 with
        // two buttons gives (120 - 104) / 2 = 8.
        int x = (width - (count * 54 - 4)) / 2;
        std::vector<int> ids;
        for (int i = 0; i < count; ++i) {
            std::uint32_t style = ws::TabStop | (i == 0 ? ws::Group : 0) |
                                  (static_cast<unsigned>(i) == def ? bs::DefPushButton : bs::PushButton);
            spec.controls.push_back(makeControl(buttons[i].second, ControlKind::Button, buttons[i].first, x + i * 54,
                                                height - 21, 50, 14, style));
            ids.push_back(buttons[i].second);
        }
        // With no owner the box is parented to the application's active owner, or to nothing when
        // there is no application.
        QWidget* parent = owner ? owner : (Application::instance() ? Application::instance()->activeOwner() : nullptr);
        LayerMessageBox box(spec, parent, ids);
        return box.doModal();
    }
};

// The installed box service; while null, messageBoxes() answers with the built-in one.
MessageBoxService* g_boxes = nullptr;

class QtChoosers : public ChooserService {
public:
    std::optional<std::string> chooseFile(WindowHandle owner, const FileChooserRequest& request) override {
        if (!request.root.empty()) {
            RootedFileDialog dialog(RootedFileDialog::Mode::Files, request.title, request.root, owner,
                                    request.rootLabel);
            dialog.setFilters(request.filters);
            dialog.setInitialDirectory(request.initialDirectory);
            return dialog.run();
        }
        QFileDialog dialog(owner, QString::fromStdString(request.title));
        // Qt's own widget dialog is used rather than the platform's native one.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // A save, or an open that does not require existence, accepts names of files that are not
        // there.
        dialog.setFileMode(request.save || !request.mustExist ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        QStringList filters;
        // ("Layout files", "*.a;*.b") becomes "Layout files (*.a *.b)", the form Qt's name filters
        // take.
        for (const auto& [description, patterns] : request.filters)
            filters << QStringLiteral("%1 (%2)").arg(
                QString::fromStdString(description),
                QString(QString::fromStdString(patterns)).replace(QLatin1Char(';'), QLatin1Char(' ')));
        if (!filters.isEmpty()) dialog.setNameFilters(filters);
        if (!request.defaultExtension.empty())
            dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
        if (!request.initialDirectory.empty()) dialog.setDirectory(QString::fromStdString(request.initialDirectory));
        if (!request.initialName.empty()) dialog.selectFile(QString::fromStdString(request.initialName));
        // Cancelling or selecting nothing gives nullopt; of several selected files only the first
        // is returned.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().front().toStdString();
    }

    std::optional<std::string> chooseFolder(WindowHandle owner, const std::string& title, const std::string& root,
                                            const std::string& initialDirectory) override {
        RootedFileDialog dialog(RootedFileDialog::Mode::Folders, title, root, owner);
        dialog.setInitialDirectory(initialDirectory);
        return dialog.run();
    }
};

// The installed chooser service; while null, choosers() answers with the built-in one.
ChooserService* g_choosers = nullptr;

}  // namespace

// The built-in service is made once, on first call; an installed service takes precedence over it.
MessageBoxService& messageBoxes() {
    static QtMessageBoxes qtBoxes;
    return g_boxes ? *g_boxes : qtBoxes;
}

void setMessageBoxService(MessageBoxService* service) { g_boxes = service; }

int showMessageBox(void* owner, const char* text, const char* caption, unsigned type) {
    // A null or empty caption becomes the application's title; without an application it stays
    // empty.
    std::string title = caption && *caption ? std::string(caption) : std::string();
    if (title.empty() && Application::instance()) title = Application::instance()->title().toStdString();
    return messageBoxes().show(static_cast<WindowHandle>(owner), text ? text : "", title, type);
}

ChooserService& choosers() {
    static QtChoosers qtChoosers;
    return g_choosers ? *g_choosers : qtChoosers;
}

void setChooserService(ChooserService* service) { g_choosers = service; }

// Inside exactly when the confined root's lookup of the path succeeds.
bool isInsideRoot(const std::string& root, const std::string& path) { return confine::RealRoot(root).find(path).ok(); }

}  // namespace platform::ui
