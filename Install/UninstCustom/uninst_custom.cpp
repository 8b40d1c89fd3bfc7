// The exports of KvxUninstCustom.
#include "Install/UninstCustom/uninst_custom.h"

#include <QApplication>

#include "common/message_helpers.h"
#include "platform/ui/message_box_service.h"

#define KVX_EXPORT __attribute__((visibility("default")))

extern "C" {

KVX_EXPORT int UninstInitialize(platform::ui::WindowHandle owner) {
    // In a host with a GUI the boxes are the UI layer's; elsewhere they go to standard error.
    const bool gui = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    MessageBoxSink previous;
    if (gui) previous = SetMessageBoxSink(platform::ui::showMessageBox);
    uninst::Uninstall(owner);
    if (gui) SetMessageBoxSink(previous);
    return 0;
}

KVX_EXPORT void UninstUnInitialize() {}
}
