#include "imagebuild/Tocforge/tocforge.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "imagebuild/Forgekit/disc_file.h"
#include "imagebuild/Tocforge/fst_builder.h"
#include "imagebuild/paths/kit_paths.h"
#include "platform/drives/path_convert.h"

namespace imagebuild {

namespace {

void WriteLog(FILE* log, const FstBuilder& builder) {
    std::fputs(
        "entry   is  strtbl   offset/    length/  entry name from\n"
        "index  dir  offset   parent       next   string table\n",
        log);
    std::fputs(std::string(62, '-').c_str(), log);
    std::fputs("\n", log);
    const std::string_view names = builder.NameTable();  // every name ends with a zero byte
    builder.ForEachEntry([&](const FstEntry& entry) {
        const char* name = names.data() + entry.nameOffset;
        if (entry.isDirectory)
            std::fprintf(log, "%5.1x   %1.d    %5.lx  %8.1lx   %8.lx  %s\n", entry.index, 1,
                         static_cast<unsigned long>(entry.nameOffset), static_cast<unsigned long>(entry.word1),
                         static_cast<unsigned long>(entry.word2), name);
        else
            std::fprintf(log, "%5.x   %1.d    %5.lx  %8.lx   %8.lx  %s\n", entry.index, 0,
                         static_cast<unsigned long>(entry.nameOffset), static_cast<unsigned long>(entry.word1),
                         static_cast<unsigned long>(entry.word2), name);
    });
}

// The log's path in the table's directory, split at its last separator of either kind (a bare
// name lies in the current directory).
std::string LogPathBeside(std::string_view fstPath) {
    const size_t sep = platform::lastPathSeparator(fstPath);
    if (sep == std::string_view::npos) return "fst.log";
    return std::string(fstPath.substr(0, sep + 1)) + "fst.log";
}

}  // namespace

int WriteFstTable(const char* fstPath, const platform::DriveTable& drives) {
    FILE* fst = OpenKitFile(fstPath, "wb", drives);
    if (!fst) return TocforgeResult::CannotOpenFst;

    // The name table is kept in memory: no temporary file beside the table is needed.
    FILE* log = nullptr;
    if (std::getenv("KVX_FST_LOG")) log = OpenKitFile(LogPathBeside(fstPath), "w", drives);

    // Room for the entries and, at first, for names of kNameBytesAnEntry bytes an entry: a table of
    // longer names grows. The list is walked once: a first walk to measure every name would pass
    // over all the records once more (imgforge_100000_over_fat_walk).
    constexpr size_t kNameBytesAnEntry = 32;
    FstBuilder builder;
    const auto entries = static_cast<size_t>(std::max(DvdFiles.count, 0));
    builder.Reserve(entries, entries * kNameBytesAnEntry);
    for (const DiscFile* entry = DvdFiles.first; entry; entry = entry->next) {
        builder.AddEntry(entry->name ? entry->name : "", entry->offset, entry->length);
    }
    builder.Number();
    if (log) {
        WriteLog(log, builder);
        FinishWrite(log);  // the log is optional: its failures are not the table's
    }
    bool written = true;
    PutFstBytes(builder, [&](std::string_view piece) {
        written = std::fwrite(piece.data(), 1, piece.size(), fst) == piece.size() && written;
    });
    if (!FinishWrite(fst) || !written) return TocforgeResult::CannotOpenFst;
    return TocforgeResult::Ok;
}

}  // namespace imagebuild

extern "C" int Tocforge(const char* fstPath) {
    return imagebuild::WriteFstTable(fstPath, platform::DriveTable::load());
}
