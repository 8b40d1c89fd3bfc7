// Fuzz target: any request on the single-instance socket, sent in one write by a later start
// that is not the program's own (or a broken one), over the real local socket of a first start
// in this process.
//
// Checked: the first start hangs up on every request, and comes to the front exactly when the
// request was "activate\n" and nothing more.
#include <QCoreApplication>
#include <QLocalSocket>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/testing/environment.h"
#include "platform/testing/scratch_dir.h"
#include "platform/ui/single_instance.h"

namespace {

struct FirstStart {
    kit_test::ScratchDir runtime{"single-instance-fuzz"};
    int argc = 1;
    char name[32] = "single_instance_fuzzer";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<platform::ui::SingleInstance> instance;
    int activations = 0;
    QString socketPath;

    FirstStart() {
        kit_test::setEnv("XDG_RUNTIME_DIR", runtime.path());
        app = std::make_unique<QCoreApplication>(argc, argv);
        instance = std::make_unique<platform::ui::SingleInstance>("Fuzz");
        if (!instance->claim([this] { ++activations; })) std::abort();
        socketPath = QString::fromStdString(runtime.path() + "/Fuzz.socket");
    }
};

// Runs both ends' events until the first start has hung up; false when it never does.
bool untilHungUp(QLocalSocket& socket) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (socket.state() != QLocalSocket::UnconnectedState) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FirstStart first;
    // Nothing sent is nothing to judge: the first start waits for a request.
    if (size == 0) return 0;
    const QByteArray request(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QLocalSocket socket;
    socket.connectToServer(first.socketPath);
    if (!socket.waitForConnected(10000)) std::abort();
    const int before = first.activations;
    socket.write(request);
    socket.flush();
    if (!untilHungUp(socket)) std::abort();
    const int activations = first.activations - before;
    if (activations != (request == QByteArray("activate\n") ? 1 : 0)) std::abort();
    return 0;
}
