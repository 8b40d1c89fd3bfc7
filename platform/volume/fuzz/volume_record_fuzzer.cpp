// Fuzz target: any file read as the remount record. A record that reads has a mount point and a
// step, neither holding a line end, and written again it reads back as the same record; any
// other file is Malformed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"
#include "platform/volume/volume_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const kit_test::ScratchDir scratch{"volume-record-fuzz"};
    static const std::string given = scratch.file("given.record");
    static const std::string again = scratch.file("again.record");
    kit_test::writeFile(given, std::string_view(reinterpret_cast<const char*>(data), size));
    const platform::Result<platform::VolumeRecord> record = platform::readVolumeRecord(given);
    if (!record) {
        if (record.code() != platform::StatusCode::Malformed) std::abort();
        return 0;
    }
    if (record->mountPoint.empty() || record->mountPoint.find('\n') != std::string::npos ||
        record->step.find('\n') != std::string::npos)
        std::abort();
    if (!platform::writeVolumeRecord(again, *record).ok()) std::abort();
    const platform::Result<platform::VolumeRecord> reread = platform::readVolumeRecord(again);
    if (!reread || reread->mountPoint != record->mountPoint || reread->step != record->step) std::abort();
    return 0;
}
