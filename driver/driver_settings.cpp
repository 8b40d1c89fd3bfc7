/*
 * Reads the daemon's settings from the machine hive and loads an FPGA image file with a size cap.
 * The ids count only when both read and fit 16 bits; the socket directory always comes from
 * platform::deviceSocketDirectory, which is given an empty string when the setting is absent.
 */
#include "driver/driver_settings.h"

#include "platform/base/read_file.h"
#include "platform/net/local_socket.h"
#include "platform/settings/settings_store.h"

#include <cstdio>
#include <cstdlib>

namespace usb2ykw {

Usb2ykwSettings ReadUsb2ykwSettings() {
    Usb2ykwSettings settings;
    platform::SettingsStore store;
    std::uint32_t vendor = 0;
    std::uint32_t product = 0;
    // A VendorId of 0x10000 fails the range test, so neither id is kept and idsConfigured stays
    // false even when ProductId is valid.
    if (store.readNumber(platform::Hive::Machine, kSettingsKey, "VendorId", vendor) == platform::StatusCode::Ok &&
        store.readNumber(platform::Hive::Machine, kSettingsKey, "ProductId", product) == platform::StatusCode::Ok &&
        vendor <= 0xFFFF && product <= 0xFFFF) {
        settings.idsConfigured = true;
        settings.vendorId = static_cast<std::uint16_t>(vendor);
        settings.productId = static_cast<std::uint16_t>(product);
    }
    std::string text;
    if (store.readString(platform::Hive::Machine, kSettingsKey, "FpgaImage", text, 4096) == platform::StatusCode::Ok)
        settings.fpgaImagePath = text;
    text.clear();
    // On a failed read the text is cleared again, so deviceSocketDirectory gets an empty string
    // and not whatever the read left behind.
    if (store.readString(platform::Hive::Machine, kSettingsKey, "SocketDirectory", text, 4096) !=
        platform::StatusCode::Ok)
        text.clear();
    settings.socketDirectory = platform::deviceSocketDirectory(text);
    return settings;
}

std::string SocketDirectory() { return ReadUsb2ykwSettings().socketDirectory; }

bool LoadFpgaImageFile(const std::string& path, std::vector<std::uint8_t>& image, std::string& error) {
    image.clear();
    // Only a regular file opens; a FIFO is refused without waiting for a writer.
    const platform::Result<std::FILE*> opened = platform::openForReading(path);
    if (!opened) {
        error = "cannot open the FPGA image " + path;
        return false;
    }
    std::FILE* file = *opened;
    std::uint8_t chunk[16384];
    bool tooLarge = false;
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, file);
        if (n == 0) break;
        // The cap is checked before appending, so a file of exactly 1 MiB loads, but one more byte
        // stops the loop and the image is discarded.
        if (image.size() + n > kMaximumFpgaImageSize) {
            tooLarge = true;
            break;
        }
        image.insert(image.end(), chunk, chunk + n);
    }
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    // Oversize is reported ahead of a read error, and an empty file also counts as failure; every
    // failure path ends with the image cleared.
    if (tooLarge)
        error = "the FPGA image " + path + " is larger than 1 MiB";
    else if (readError)
        error = "cannot read the FPGA image " + path;
    else if (image.empty())
        error = "the FPGA image " + path + " is empty";
    else
        return true;
    image.clear();
    return false;
}

}  // namespace usb2ykw
