// The daemon's settings, in the machine hive under Software\Varnel\USB2YKW:
//   VendorId, ProductId (numbers): the adapter's USB ids; both are needed to watch for adapters;
//   FpgaImage (string): the file of the adapter's FPGA configuration image (optional);
//   SocketDirectory (string): where the device sockets are made (default /run/varnel/usb).
// The environment variable VARNEL_USB_DIR moves the socket directory (tests).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace usb2ykw {

inline constexpr const char* kSettingsKey = "Software\\Varnel\\USB2YKW";
inline constexpr std::size_t kMaximumFpgaImageSize = 1u << 20;

struct Usb2ykwSettings {
    bool idsConfigured = false;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string fpgaImagePath;
    std::string socketDirectory;  // platform::deviceSocketDirectory() of the setting
};

Usb2ykwSettings ReadUsb2ykwSettings();

// The directory of the device sockets as clients find it: VARNEL_USB_DIR, else the setting, else
// the default.
std::string SocketDirectory();

// Reads the configuration image; false with a reason when the file cannot be read, is empty or
// is larger than kMaximumFpgaImageSize.
bool LoadFpgaImageFile(const std::string& path, std::vector<std::uint8_t>& image, std::string& error);

}  // namespace usb2ykw
