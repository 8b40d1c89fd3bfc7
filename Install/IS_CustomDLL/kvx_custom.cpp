/*
 * Exposes the installer actions as C entry points: CreatePath reduces CreatePathRecursive to 1 or
 * 0 and drops the error cause, while DirectorySelect runs the folder chooser and copies the choice
 * into the caller's buffer, making a QApplication for the call only when the host has none.
 */
#include "Install/IS_CustomDLL/kvx_custom.h"

#include <QApplication>

#include <cstring>
#include <memory>

#include "Install/IS_CustomDLL/directory_chooser.h"

#define KVX_EXPORT __attribute__((visibility("default")))

extern "C" {

KVX_EXPORT int CreatePath(const char* path) {
    if (!path || !*path) return 0;
    std::error_code error;
    return kvx_custom::CreatePathRecursive(path, error) ? 1 : 0;
}

KVX_EXPORT int DirectorySelect(platform::ui::WindowHandle owner, char* buffer, int bufferSize, const char* initialDir,
                               const char* title) {
    if (!buffer || bufferSize < 1) return 0;
    // A host without a GUI of its own gets one for the time of the call.
    std::unique_ptr<QApplication> app;
    // Static because QApplication needs argc and argv to stay valid for as long as it lives.
    static int argc = 1;
    static char name[] = "KvxCustom";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) app = std::make_unique<QApplication>(argc, argv);
    kvx_custom::DirectoryChooser chooser(owner, initialDir ? initialDir : "", title ? title : "");
    const std::optional<std::string> chosen = chooser.Choose();
    if (!chosen) return 0;
    // Leaves room for the terminator: with bufferSize 5 a longer path copies 4 characters and puts
    // '\0' at buffer[4].
    const std::size_t length = std::min(chosen->size(), static_cast<std::size_t>(bufferSize - 1));
    std::memcpy(buffer, chosen->data(), length);
    buffer[length] = '\0';
    return 1;
}
}
