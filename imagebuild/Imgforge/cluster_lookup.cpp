#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "imagebuild/Forgekit/path_split.h"
#include "imagebuild/Imgforge/disc_map.h"
#include "imagebuild/paths/kit_paths.h"
#include "platform/base/read_file.h"
#include "platform/confine/real_root.h"
#include "platform/drives/path_convert.h"
#include "platform/fat/fat_volume.h"

namespace imagebuild {

namespace {

// The FAT volume on the raw source of the drive, or null after its message.
std::unique_ptr<platform::fat::FatVolume> OpenVolume(char letter, const platform::DriveTable& drives, FILE* out) {
    auto drive = letter ? drives.find(letter) : std::nullopt;
    if (!drive || drive->rawSource.empty()) {
        std::fputs("Can't open volume\n", out);
        return nullptr;
    }
    auto source = platform::fat::FileByteSource::open(drive->rawSource);
    if (!source) {
        std::fputs("Can't open volume\n", out);
        return nullptr;
    }
    auto volume = platform::fat::FatVolume::open(std::move(*source), drive->rawOffset);
    if (!volume) std::fputs("Can't read volume\n", out);
    return std::move(volume).valueOr(nullptr);
}

// The files of the volume, looked up directory by directory as the build takes them: the listing
// of the directory in hand is read for its files and let go when the next directory comes, so that
// the build holds one directory's entries at a time. A directory that comes again after another
// is kept by the volume from then on.
class VolumeFiles {
public:
    explicit VolumeFiles(platform::fat::FatVolume& volume) : volume_(volume) {}

    // The entry called `name` (no separator in it) in the directory at `dir` (a path on the
    // volume); null when there is none.
    const platform::fat::FatDirEntry* Find(std::string_view dir, std::string_view name) {
        if (!inHandValid_ || dir != inHandPath_) Enter(dir);
        return FindInHand(name);
    }
    // The same in the directory that the last look-up or Enter took, which its caller knows to be
    // the one it wants: the files of one directory come together, and their look-ups need not
    // compare its path again (imgforge_100000_over_fat_walk).
    void Enter(std::string_view dir) {
        inHandPath_.assign(dir);
        inHandValid_ = true;
        if (passed_.insert(inHandPath_).second) {
            inHand_ = volume_.readListing(dir, transient_) ? &transient_ : nullptr;
        } else {
            inHand_ = volume_.listing(dir);
        }
    }
    const platform::fat::FatDirEntry* FindInHand(std::string_view name) const {
        return inHand_ ? inHand_->find(name) : nullptr;
    }

    // The entry at a path on the volume, by the volume's own walk.
    const platform::fat::FatDirEntry* FindPath(std::string_view path) { return volume_.findEntry(path); }

private:
    platform::fat::FatVolume& volume_;
    platform::fat::FatListing transient_;
    const platform::fat::FatListing* inHand_ = nullptr;
    std::string inHandPath_;
    bool inHandValid_ = false;
    std::unordered_set<std::string> passed_;  // directories whose listing was read
};

// The message of a file whose first cluster cannot be had, and the cluster it then gets.
uint32_t CannotOpen(const std::string& fullPath, FILE* out) {
    std::fprintf(out, "Can't open file %s to read cluster information\n", fullPath.c_str());
    return 0;
}

// The volume answers for the files on it: whether the file is there, its size and its first
// cluster. Without a readable volume the file is only checked through its native path; a user file
// (`dvdRoot` given) must then lead, with its links followed, to a file inside the DVD root.
// `nameAt` is where the file's name begins in the full path, after the separator that ends its
// directory; 0 when the name holds separators of its own.
uint32_t FirstClusterOf(const std::string& fullPath, size_t nameAt, VolumeFiles* volume,
                        platform::confine::RealRoot* dvdRoot, const platform::DriveTable& drives, FILE* out) {
    auto cannotOpen = [&] { return CannotOpen(fullPath, out); };
    if (volume) {
        // The path on the volume: the full path without its drive letter and colon.
        std::string_view onVolume(fullPath);
        size_t drive = 0;
        if (platform::isDriveFormPath(onVolume)) drive = 2;
        onVolume.remove_prefix(drive);
        const std::string_view name = std::string_view(fullPath).substr(nameAt);
        const bool plainName = nameAt > drive && !name.empty() && name != "." && name != "..";
        const platform::fat::FatDirEntry* entry =
            plainName ? volume->Find(onVolume.substr(0, nameAt - drive - 1), name) : volume->FindPath(onVolume);
        if (!entry || entry->isDirectory()) return cannotOpen();
        return entry->size == 0 ? 0 : entry->firstCluster;
    }
    const std::string native = NativePath(fullPath, drives);
    if (dvdRoot) {
        const platform::Result<platform::confine::InsideEntry> inside = dvdRoot->find(native);
        if (!inside || inside->directory) return cannotOpen();
    }
    // Only a regular file opens; a FIFO is refused without waiting for a writer.
    const platform::Result<FILE*> file = platform::openForReading(native);
    if (!file) return cannotOpen();
    std::fclose(*file);
    return 0;  // no volume: no cluster to give
}

}  // namespace

// The forms that the files of one directory part share: its name in the directory-name table
// and the full path up to the file name.
struct DirectoryForms {
    bool valid = false;
    bool split = false;  // the entry's name had a backslash
    std::string dirPart;
    uint32_t dirNameOffset = 0;
    std::string pathStart;
    // The directory's path on the volume (pathStart without its drive and its last separator), when
    // pathStart alone decides where the drive part of a full path ends.
    bool volumeDirKnown = false;
    std::string_view volumeDir;
    // The last look-up on the volume was in volumeDir (a look-up of another kind may have come
    // between: it went through the volume's own walk, which leaves the directory in hand as it is).
    bool entered = false;
};

namespace {

// A name that FirstClusterOf looks up in its directory's listing.
bool PlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

}  // namespace

void LookUpFirstClusters(const std::string& dvdRoot, DiscFileList& userFiles, DiscFileList& systemFiles,
                         NameTable& dirNames, NameTable& fileNames, const platform::DriveTable& drives, FILE* out) {
    char letter = 0;
    const bool onDrive = platform::isDriveFormPath(dvdRoot, &letter);
    const std::string drivePart = onDrive ? dvdRoot.substr(0, 2) : std::string();
    const std::string rootWithoutDrive = onDrive ? dvdRoot.substr(2) : dvdRoot;
    auto volume = OpenVolume(onDrive ? letter : '\0', drives, out);
    std::optional<VolumeFiles> volumeFiles;
    if (volume) volumeFiles.emplace(*volume);
    // Without a volume user files are opened by their native paths, which must stay in the DVD root.
    std::optional<platform::confine::RealRoot> realRoot;
    if (!volume) realRoot.emplace(NativePath(dvdRoot, drives));

    DirectoryForms forms;
    std::string fullPath;
    for (DiscFileList* list : {&userFiles, &systemFiles}) {
        for (DiscFile* entry = list->first; entry; entry = entry->next) {
            auto& file = static_cast<MappedDiscFile&>(*entry);
            const std::string_view name = file.name ? file.name : "";
            if (IsDirectoryMarkerName(name)) continue;
            const size_t cut = LastBackslash(name);
            const bool split = cut != std::string_view::npos;
            const std::string_view dirPart = split ? name.substr(0, cut) : std::string_view();
            const std::string_view fileName = split ? name.substr(cut + 1) : name;
            if (!forms.valid || forms.split != split || forms.dirPart != dirPart) {
                std::string dirName;
                if (!split) {
                    dirName = "/hd0" + rootWithoutDrive + "/";
                    forms.pathStart = drivePart + rootWithoutDrive + "\\";
                } else if (!dirPart.empty() && (dirPart.front() == '\\' || dirPart.front() == '/')) {
                    dirName = std::string(dirPart) + "/";
                    forms.pathStart = drivePart + (dirPart == "\\hd0" ? std::string() : std::string(dirPart)) + "\\";
                } else {
                    dirName = "/hd0" + rootWithoutDrive + "/" + std::string(dirPart) + "/";
                    forms.pathStart = drivePart + rootWithoutDrive + "\\" + std::string(dirPart) + "\\";
                }
                std::replace(dirName.begin(), dirName.end(), '\\', '/');
                std::replace(forms.pathStart.begin(), forms.pathStart.end(), '/', '\\');
                forms.valid = true;
                forms.entered = false;
                forms.split = split;
                forms.dirPart.assign(dirPart);
                forms.dirNameOffset = dirNames.Add(dirName);
                // FirstClusterOf's test of the drive form reads the first four characters at most.
                forms.volumeDirKnown = forms.pathStart.size() >= 4;
                const size_t drive = platform::isDriveFormPath(forms.pathStart) ? 2 : 0;
                forms.volumeDir = std::string_view(forms.pathStart).substr(drive, forms.pathStart.size() - drive - 1);
            }
            file.dirNameOffset = forms.dirNameOffset;
            file.fileNameOffset = fileNames.Add(fileName);
            if (volumeFiles && forms.volumeDirKnown && PlainName(fileName)) {
                // FirstClusterOf's look-up without making the full path, unless it is to be shown.
                // The directory in hand is this one when the last look-up was of this directory part.
                const platform::fat::FatDirEntry* entry =
                    forms.entered ? volumeFiles->FindInHand(fileName) : volumeFiles->Find(forms.volumeDir, fileName);
                forms.entered = true;
                if (entry && !entry->isDirectory()) {
                    file.firstCluster = entry->size == 0 ? 0 : entry->firstCluster;
                } else {
                    fullPath.assign(forms.pathStart).append(fileName);
                    file.firstCluster = CannotOpen(fullPath, out);
                }
                continue;
            }
            fullPath.assign(forms.pathStart);
            fullPath.append(fileName);
            // A name with separators of its own is walked as a path.
            size_t nameAt = forms.pathStart.size();
            if (fileName.find('/') != std::string_view::npos) {
                std::replace(fullPath.begin() + static_cast<std::ptrdiff_t>(nameAt), fullPath.end(), '/', '\\');
                nameAt = 0;
            }
            platform::confine::RealRoot* heldTo = list == &userFiles && realRoot ? &*realRoot : nullptr;
            file.firstCluster =
                FirstClusterOf(fullPath, nameAt, volumeFiles ? &*volumeFiles : nullptr, heldTo, drives, out);
        }
    }
}

}  // namespace imagebuild
