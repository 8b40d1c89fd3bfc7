// usb2ykwd: the user-space driver of the USB adapter to the console's external bus. Watches for
// adapters (vendor and product ids from the settings), makes USB2YKW<n> for each with its socket
// in the socket directory, and serves clients until SIGTERM (the service manager's stop) or
// SIGINT. Tells the service manager when it is ready and when it stops; logs to the system log.
//
//   usb2ykwd [--simulate N] [--fpga-image FILE]
//
// --simulate N serves N simulated adapters instead of real ones (demonstrations, tests).
#include "driver/USB2YKW.h"
#include "driver/device_manager.h"
#include "driver/driver_log.h"
#include "driver/driver_settings.h"

#include "platform/events/kit_group.h"
#include "platform/net/local_socket.h"
#include "platform/service/service_control.h"
#include "platform/service/service_notify.h"
#include "platform/usb/simulated_bus.h"
#include "platform/usb/usb_hotplug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: usb2ykwd [--simulate N] [--fpga-image FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace usb2ykw;
    int simulated = -1;
    std::string imageOverride;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--simulate" && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || n < 0 || n > 128) return Usage();
            simulated = static_cast<int>(n);
        } else if (arg == "--fpga-image" && i + 1 < argc) {
            imageOverride = argv[++i];
        } else {
            return Usage();
        }
    }

    // Before any thread starts, so that every thread leaves SIGTERM (the service manager's stop)
    // and SIGINT (Ctrl-C when run by hand) to the stop control.
    platform::ServiceControl control(platform::StopSignals::TerminateOrCtrlC);
    if (!control.ok()) {
        DriverLog("cannot take the stop signal");
        return 1;
    }

    const Usb2ykwSettings settings = ReadUsb2ykwSettings();
    const std::string imagePath = imageOverride.empty() ? settings.fpgaImagePath : imageOverride;
    if (imagePath.empty()) {
        DriverLog("no FPGA image file is configured; adapters will not be configured");
    } else {
        auto image = std::make_shared<std::vector<std::uint8_t>>();
        std::string error;
        if (LoadFpgaImageFile(imagePath, *image, error)) {
            SetFpgaImage(image);
        } else {
            DriverLog("%s; adapters will not be configured", error.c_str());
        }
    }

    SocketLinkOptions links;
    links.directory = settings.socketDirectory;
    links.mode = 0660;
    links.group = platform::kitGroupId();
    if (const platform::Status made = platform::makeSocketDirectory(links.directory, 0750, links.group); !made) {
        DriverLog("%s", made.describe().c_str());
        return 1;
    }

    std::unique_ptr<platform::UsbHotplugMonitor> monitor;
    platform::SimulatedBus* bus = nullptr;
    if (simulated >= 0) {
        auto simulatedBus = std::make_unique<platform::SimulatedBus>();
        bus = simulatedBus.get();
        monitor = std::move(simulatedBus);
    } else {
        if (!settings.idsConfigured) {
            DriverLog("the adapter's VendorId and ProductId are not set under HKLM\\%s", kSettingsKey);
            return 1;
        }
        monitor = platform::makeLibusbHotplugMonitor(settings.vendorId, settings.productId);
    }

    DeviceManager manager(links, kSettingsKey);
    if (const platform::Status started = monitor->start(manager); !started) {
        DriverLog("%s", started.describe().c_str());
        return 1;
    }
    std::vector<std::shared_ptr<platform::SimulatedAdapter>> adapters;
    for (int i = 0; i < simulated; ++i) {
        adapters.push_back(std::make_shared<platform::SimulatedAdapter>());
        bus->plug(adapters.back());
    }
    DriverLog("serving adapters in %s", links.directory.c_str());
    // A unit that waits for the notice and does not get it fails its start after its time-out, and
    // systemd logs that.
    platform::ignoreStatus(platform::notifyServiceManager("READY=1\nSTATUS=serving adapters in " + links.directory));

    const platform::ServiceControl::Wake wake = control.wait();
    if (wake == platform::ServiceControl::Wake::Failed) DriverLog("cannot wait for the stop signal; stopping");
    platform::ignoreStatus(platform::notifyServiceManager("STOPPING=1"));  // it stops all the same

    monitor->stop();
    manager.RemoveAll();
    return wake == platform::ServiceControl::Wake::Failed ? 1 : 0;
}
