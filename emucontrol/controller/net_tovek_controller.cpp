/*
 * Implements the emulator control client over one NetConnection. The constructor wraps that
 * connection in an output and an input SerialStream, gives them to new client interpreters in the
 * shared ProtocolObjects, and starts the response server. Each operation builds a command whose
 * Execute writes it and blocks until a paired response arrives. ResultOf then maps that response's
 * status to a TovekResult. Every operation returns NotConnected until Connect has succeeded.
 */
#include "emucontrol/controller/net_tovek_controller.h"

#include <cstring>

#include "emucontrol/protocol/protocol_objects.h"
#include "imagebuild/Imgforge/imgforge.h"
#include "platform/drives/drive_table.h"
#include "platform/drives/path_convert.h"
#include "platform/events/named_event.h"

namespace emucontrol {

namespace {

constexpr uint16_t kEmulatorPort = 7000;
constexpr int kSendBufferSize = 4096;
// Connect reads this when it opens the connection, so changing the port affects only the next
// Connect.
uint16_t g_port = kEmulatorPort;

// The layout path in drive form (backslashes) and as a native path; false when no drive holds it.
bool LayoutPaths(const char* layoutPath, std::string& driveForm, std::string& native) {
    // The drive table is loaded again on each call. The path becomes drive form first, and that
    // drive form is then turned into a native path. On either failure the outputs are left
    // untouched.
    const platform::DriveTable drives = platform::DriveTable::load();
    const auto drive = platform::toAbsoluteDriveForm(layoutPath, drives);
    if (!drive) return false;
    const auto nativePath = platform::toNativePath(drive.path, drives);
    if (!nativePath) return false;
    driveForm = drive.path;
    native = nativePath.path;
    return true;
}

}  // namespace

}  // namespace emucontrol

// A port of 0 falls back to the default, so the target can never be port 0.
void SetTovekControllerPort(uint16_t port) { emucontrol::g_port = port ? port : emucontrol::kEmulatorPort; }

TovekController* TovekController::pInstance = nullptr;

// Created on the first call. After Terminate, the next call builds a new controller, which
// replaces the protocol objects again.
TovekController& TovekController::Instance() {
    if (!pInstance) pInstance = new emucontrol::NetTovekController;
    return *pInstance;
}

void TovekController::Terminate() {
    delete pInstance;
    pInstance = nullptr;
}

namespace emucontrol {

// A null response means no answer was attached, for example because the input stream failed or no
// interpreter was installed.
int ResultOf(const Command& command) {
    if (!command.response) return TovekResult::NoResponse;
    switch (command.response->status) {
        case ResponseStatus::Failure: return TovekResult::Failure;
        case ResponseStatus::Success: return TovekResult::Ok;
        case ResponseStatus::ErrorE5F8: return TovekResult::ErrorE5F8;
        case ResponseStatus::ErrorE5F9: return TovekResult::ErrorE5F9;
        default: return TovekResult::UnknownStatus;
    }
}

// Each CommandInterpreter and ResponseServer constructor takes its stream by pointer reference,
// takes ownership and nulls the local. Any previous interpreters are deleted first, so a second
// controller replaces rather than adds. Both streams share the one connection.
NetTovekController::NetTovekController() : connection_(new NetConnection) {
    SerialStream* output = new SerialStream(connection_);
    SerialStream* input = new SerialStream(connection_);
    ProtocolObjects& objects = ProtocolObjects::Instance();
    delete objects.commandInterpreter;
    delete objects.responseServer;
    delete objects.responseInterpreter;
    objects.commandInterpreter = new CommandInterpreterClient(output);
    objects.responseServer = new ResponseServerClient(input);
    objects.responseInterpreter = new ResponseInterpreterClient;
    objects.responseServer->Start();
}

// Protocol objects, and with them their streams, are destroyed before the connection they wrap.
// The emulator is not sent a terminate command here.
NetTovekController::~NetTovekController() {
    ProtocolObjects::Destroy();
    if (connected_) connection_->Close();
    delete connection_;
}

// When not connected, the command is never executed, so no sequence number is used.
int NetTovekController::Send(Command& command) {
    if (!connected_) return TovekResult::NotConnected;
    command.Execute();
    return ResultOf(command);
}

template <typename C>
int NetTovekController::Simple() {
    C command;
    return Send(command);
}

// connected_ is set before the version query because Send refuses otherwise. If the query fails,
// its error is returned and the connection stays open. If the emulator reports 2.0, for example,
// Disconnect runs and VersionMismatch is returned, or Disconnect's own error if that failed.
int NetTovekController::Connect(const char* host, int, int) {
    if (connected_) return TovekResult::AlreadyConnected;
    if (connection_->Connect(host, g_port, kSendBufferSize) != 0) return TovekResult::NotConnected;
    connected_ = true;
    TovekVersionInfo info{};
    int result = GetTovekVersion(&info);
    if (result != TovekResult::Ok) return result;
    if (info.version[0] == 2 && info.version[1] == 1) return TovekResult::Ok;
    result = Disconnect();
    return result == TovekResult::Ok ? TovekResult::VersionMismatch : result;
}

// CmdTerminate takes no sequence number and is only written, not awaited, so the connection is
// closed without waiting for an answer.
int NetTovekController::Disconnect() {
    if (!connected_) return TovekResult::NotConnected;
    CmdTerminate terminate;
    terminate.Execute();
    connection_->Close();
    connected_ = false;
    return TovekResult::Ok;
}

int NetTovekController::GetTovekVersion(TovekVersionInfo* info) {
    CmdGetTovekVersion command;
    int result = Send(command);
    if (result != TovekResult::Ok) return result;
    // Pairing looks at sequence numbers only: copy from an answer of the right kind alone.
    auto* response = dynamic_cast<RespGetTovekVersion*>(command.response);
    if (!response) return TovekResult::Failure;
    if (info) {
        std::memcpy(info->version, response->version, sizeof info->version);
        std::memset(info->text1, 0, sizeof info->text1);
        std::memset(info->text2, 0, sizeof info->text2);
        std::memcpy(info->text1, response->text1, sizeof info->text1);
        std::memcpy(info->text2, response->text2, sizeof info->text2);
    }
    return TovekResult::Ok;
}

// Works like GetTovekVersion: a successful status with a response of another kind yields Failure,
// and status is filled only when non-null.
int NetTovekController::GetConsoleStatus(ConsoleStatus* status) {
    CmdGetConsoleStatus command;
    int result = Send(command);
    if (result != TovekResult::Ok) return result;
    auto* response = dynamic_cast<RespGetConsoleStatus*>(command.response);
    if (!response) return TovekResult::Failure;
    if (status) {
        status->flag1 = response->flag1;
        status->flag2 = response->flag2;
        std::memcpy(status->words, response->words, sizeof status->words);
        std::memset(status->text, 0, sizeof status->text);
        std::memcpy(status->text, response->text, sizeof status->text);
        status->flag3 = response->flag3;
    }
    return TovekResult::Ok;
}

// The connection check comes first, so no image is built while disconnected. Order: build the
// image, signal the drive service, then send the drive-form path.
int NetTovekController::SelectDiscImage(const char* layoutPath) {
    if (!connected_) return TovekResult::NotConnected;
    if (!layoutPath || !*layoutPath) {
        CmdSelectDiscImage command("");
        return Send(command);
    }
    // The emulator derives the disc map's name from the drive-form path it is sent.
    std::string driveForm, native;
    // Returns the image builder's own result codes, such as DiscMapFailed, rather than a
    // TovekResult.
    if (!LayoutPaths(layoutPath, driveForm, native)) return ImgforgeResult::DiscMapFailed;
    int built = Imgforge(native.c_str());
    if (built != ImgforgeResult::Ok) return built;

    // If the named event cannot be opened or set, nothing is sent. The event is closed after the
    // send whatever its result.
    platform::NamedEvent sync;
    if (platform::NamedEvent::open("SyncEmulationDrive", sync) != platform::StatusCode::Ok)
        return TovekResult::DriveServiceNotRunning;
    if (sync.set() != platform::StatusCode::Ok) {
        sync.close();
        return TovekResult::DriveServiceNotRunning;
    }
    CmdSelectDiscImage command(driveForm.c_str());
    int result = Send(command);
    sync.close();
    return result;
}

// Each of these commands carries no fields beyond code and sequence number, so it is sent
// default-constructed.
int NetTovekController::OpenCover() { return Simple<CmdOpenCover>(); }
int NetTovekController::CloseCover() { return Simple<CmdCloseCover>(); }
int NetTovekController::ResetConsole() { return Simple<CmdResetConsole>(); }
int NetTovekController::PowerConsoleUp() { return Simple<CmdPowerConsoleUp>(); }
int NetTovekController::PowerConsoleDown() { return Simple<CmdPowerConsoleDown>(); }
int NetTovekController::StopConsole() { return Simple<CmdStopConsole>(); }

// The error is written to the wire cast to an unsigned 32-bit word.
int NetTovekController::InjectConsoleError(int error) {
    CmdInjectConsoleError command(error);
    return Send(command);
}

}  // namespace emucontrol
