#include "imagebuild/Imgforge/disc_map.h"

#include "imagebuild/paths/kit_paths.h"
#include "platform/bytes/big_endian.h"
#include "platform/drives/path_convert.h"

namespace imagebuild {

namespace {

void Put32(std::string& out, uint32_t value) { platform::bigendian::append32(out, value); }

MappedDiscFile* NewSystemFile(const char* name, uint32_t offset, uint32_t length) {
    auto* file = new MappedDiscFile;
    file->SetName(const_cast<char*>(name));
    file->offset = offset;
    file->length = length;
    return file;
}

void LogListing(FILE* log, const char* title, const NameTable& table) {
    std::fprintf(log, "\nTable offset %s /name\n%s\n", title, std::string(34, '=').c_str());
    for (const auto& [offset, name] : table.Entries())
        std::fprintf(log, "%8.1lx  %s\n", static_cast<unsigned long>(offset), name.c_str());
}

}  // namespace

bool IsDirectoryMarker(const DiscFile& file) {
    return file.name && *file.name && file.name[std::char_traits<char>::length(file.name) - 1] == '.';
}

std::optional<std::string> DiscMapName(const std::string& layoutDir) {
    if (!platform::isDriveFormPath(layoutDir) || layoutDir.size() < 5 || layoutDir[2] != '\\') return std::nullopt;
    std::string name = layoutDir;
    for (size_t i = 3; i < name.size(); ++i)
        if (name[i] == '\\') name[i] = '_';
    name.resize(name.size() - 2);
    return name + "fst.bin";
}

uint32_t NameTable::Add(const std::string& name) {
    auto found = offsets_.find(name);
    if (found != offsets_.end()) return found->second;
    const auto offset = static_cast<uint32_t>(bytes_.size());
    bytes_ += name;
    bytes_.push_back('\0');
    offsets_.emplace(name, offset);
    entries_.emplace_back(offset, name);
    return offset;
}

int WriteDiscMap(const std::string& layoutDir, const BuildSettings& settings, const platform::DriveTable& drives,
                 FILE* out) {
    const auto mapName = DiscMapName(layoutDir);
    if (!mapName) return -1;
    FILE* map = OpenKitFile(*mapName, "wb", drives);
    if (!map) return -1;
    // The two name tables are kept in memory: no temporary files beside the layout are needed.
    FILE* log = OpenKitFile(layoutDir + "\\kvxfst.log", "w", drives);
    if (log) {
        std::fprintf(log,
                     "    word     byte     byte     byte  dirname filename    first      vxq\n"
                     "  offset   length   offset      end   offset   offset  cluster     name\n%s\n",
                     std::string(71, '=').c_str());
    }

    DiscFileList& system = SystemFiles();
    system.Clear();
    system.Add(NewSystemFile("..\\boot.bin", 0, 0x440));
    system.Add(NewSystemFile("\\hd0\\bi2.bin", 0x440, 0x2000));
    system.Add(NewSystemFile("..\\appldr.bin", 0x2440, 0x1E000));
    system.Add(NewSystemFile("..\\fst.bin", settings.fstStart, settings.fstSize));

    NameTable dirNames, fileNames;
    LookUpFirstClusters(KitForm(settings.dvdRoot, drives), DvdFiles, system, dirNames, fileNames, drives, out);

    std::string bytes;
    auto record = [&](DiscFile& entry) {
        if (IsDirectoryMarker(entry)) return;
        auto& file = static_cast<MappedDiscFile&>(entry);
        const uint32_t lastByte = file.offset + file.length - 1;
        Put32(bytes, file.offset);
        Put32(bytes, lastByte);
        Put32(bytes, file.firstCluster);
        Put32(bytes, file.fileNameOffset);
        Put32(bytes, file.dirNameOffset);
        if (log)
            std::fprintf(log, "%8.1lx %8.1lx %8.1lx %8.1lx %8.1lx %8.1lx  %8.1lx %s\n",
                         static_cast<unsigned long>(file.offset / 4), static_cast<unsigned long>(file.length),
                         static_cast<unsigned long>(file.offset), static_cast<unsigned long>(lastByte),
                         static_cast<unsigned long>(file.dirNameOffset),
                         static_cast<unsigned long>(file.fileNameOffset), static_cast<unsigned long>(file.firstCluster),
                         file.name ? file.name : "");
    };
    for (DiscFileList* list : {&system, &DvdFiles}) {
        DiscFileIterator it(*list);
        if (settings.placement == 1) {
            for (; !it.IsDone(); it.Next()) record(*it.CurrentItem());
        } else {
            for (it.Last(); !it.IsDone(); it.Prev()) record(*it.CurrentItem());
        }
    }
    for (int i = 0; i < 4; ++i) Put32(bytes, 0xFFFFFFFF);
    Put32(bytes, settings.dvdFillByte);
    bytes += dirNames.Bytes();
    bytes.push_back('\x07');
    bytes += fileNames.Bytes();

    if (log) {
        LogListing(log, "Directory Name", dirNames);
        LogListing(log, "File Name", fileNames);
        std::fclose(log);  // the log is optional: its failures are not the map's
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), map) == bytes.size();
    return FinishWrite(map) && written ? 0 : -1;
}

}  // namespace imagebuild
