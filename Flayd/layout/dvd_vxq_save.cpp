// Writing the layout description file.

#include "Flayd/layout/dvd_vxq.h"

#include "Flayd/layout/layout_file_writer.h"

#include <cstdint>

namespace vxq {

// Builds the whole file text in memory and then replaces the file in one step; modified is cleared
// only when that succeeds. Progress runs from 1 and 2 through the records to 98 and 100.
bool DvdVXQ::Save(const char* path, MessageCallback /*cb*/, ProgressCallback pcb, void* ud) {
    // Every step is reported, also one whose percentage equals the one before.
    auto report = [&](int percent) {
        if (pcb != nullptr) pcb(ud, percent);
    };
    report(1);
    const std::string native = NativeFilePath(path);
    if (native.empty()) {
        errorCode = LayoutErrorCannotSave;
        return false;
    }
    std::string text;
    const int alignmentCount = alignments.GetCount();
    const int userFileCount = userFiles.GetCount();
    // A capacity hint only: 1 KiB for the header plus 48 bytes per user file.
    text.reserve(1024 + static_cast<std::size_t>(userFileCount) * 48);
    AppendHeaderSections(text, fields);
    report(2);

    // With no records, total is 0 and neither loop runs, so there is no division by zero.
    const std::int64_t total = alignmentCount + userFileCount;
    std::int64_t k = 0;
    text += "\r\n[FileAlignment]\r\n";
    for (int i = 0; i < alignmentCount; ++i, ++k) {
        AppendAlignmentLine(text, *alignments.Record(i));
        // k counts across both tables, so progress stays below 98: a total of 4 gives 2, 26, 50
        // and 74.
        report(static_cast<int>(2 + (96 * k) / total));
    }
    text += "\r\n[UserFiles]\r\n";
    for (int i = 0; i < userFileCount; ++i, ++k) {
        AppendUserFileLine(text, *userFiles.Record(i));
        report(static_cast<int>(2 + (96 * k) / total));
    }
    report(98);
    // On failure modified keeps its old value and the file on disk is left as it was.
    if (!ReplaceFileAtomically(native, text)) {
        errorCode = LayoutErrorCannotSave;
        return false;
    }
    modified = false;
    report(100);
    return true;
}

}  // namespace vxq
