#include "imagebuild/Imgforge/placement.h"

#include "platform/text/ascii.h"

#include <cstring>
#include <string>

namespace imagebuild {

uint32_t EffectiveAlignment(const DiscFile& file, const AlignmentTable& alignments) {
    const char* name = file.name ? file.name : "";
    const char* dot = std::strrchr(name, '.');
    if (!dot) return file.alignment;
    const uint32_t* found = alignments.Find(std::string_view(dot + 1));
    return found ? *found : file.alignment;
}

namespace {

// EffectiveAlignment for the files of one placement, which mostly share a few extensions: the
// table's answer for the last extension looked up is kept.
class AlignmentOf {
public:
    explicit AlignmentOf(const AlignmentTable& alignments) : alignments_(alignments) {}

    uint32_t operator()(const DiscFile& file) {
        const char* name = file.name ? file.name : "";
        const char* dot = std::strrchr(name, '.');
        if (!dot) return file.alignment;
        // The extension is compared with the last one up to its terminator, without measuring it
        // first (imgforge_100000_over_fat_walk).
        if (!known_ || std::strcmp(dot + 1, extension_.c_str()) != 0) {
            extension_.assign(dot + 1);
            found_ = alignments_.Find(extension_);
            known_ = true;
        }
        return found_ ? *found_ : file.alignment;
    }

private:
    const AlignmentTable& alignments_;
    std::string extension_;
    const uint32_t* found_ = nullptr;
    bool known_ = false;
};

// The name and GameApp up to their terminators, compared without regard to ASCII case. They are
// walked together, without measuring either first: every file is compared until GameApp is met,
// and most differ in their first bytes (imgforge_100000_over_fat_walk).
bool NamesEqualIgnoringCase(const char* a, const std::string& b) {
    if (!a) return false;
    for (const char* c = b.c_str();; ++a, ++c) {
        if (platform::ascii::toLower(*a) != platform::ascii::toLower(*c)) return false;
        if (*a == '\0') return true;
    }
}

void Warn(FILE* warnings, const DiscFile& file, int64_t start, int64_t end) {
    if (!warnings) return;
    std::fprintf(warnings, "Warning: %s at 0x%llX to 0x%llX does not fit on the disc (0x0 to 0x%llX)\n",
                 file.name ? file.name : "", static_cast<long long>(start), static_cast<long long>(end),
                 static_cast<unsigned long long>(kDiscEnd));
}

}  // namespace

void PlaceUserFiles(BuildSettings& settings, const AlignmentTable& alignments, DiscFileList& files, FILE* warnings) {
    bool gameAppFound = false;
    auto noteGameApp = [&](const DiscFile& file) {
        if (!gameAppFound && NamesEqualIgnoringCase(file.name, settings.gameApp)) {
            settings.gameAppOffset = file.offset;
            gameAppFound = true;
        }
    };
    AlignmentOf alignmentOf(alignments);
    if (settings.placement == 1) {
        int64_t p = settings.userStart ? settings.userStart : static_cast<int64_t>(settings.fstStart) + 0x40000;
        settings.userStart = static_cast<uint32_t>(p);
        for (DiscFile* entry = files.first; entry; entry = entry->next) {
            DiscFile& file = *entry;
            uint32_t a = alignmentOf(file);
            if (a != 0) p = p + a - p % a;  // an aligned position moves on by a whole a
            file.offset = static_cast<uint32_t>(p);
            int64_t end = p + file.length;
            if (end > static_cast<int64_t>(kDiscEnd)) Warn(warnings, file, p, end);
            p = end;
            noteGameApp(file);
        }
        settings.userLength = static_cast<uint32_t>(p - settings.userStart);
    } else {
        int64_t p = settings.userStart ? settings.userStart : static_cast<int64_t>(kDiscEnd);
        for (DiscFile* entry = files.last; entry; entry = entry->prev) {
            DiscFile& file = *entry;
            p -= file.length;
            uint32_t a = alignmentOf(file);
            if (a != 0) p -= ((p % a) + a) % a;  // rounds down, also below 0
            file.offset = static_cast<uint32_t>(p);
            int64_t end = p + file.length;
            if (p < 0 || end > static_cast<int64_t>(kDiscEnd)) Warn(warnings, file, p, end);
            noteGameApp(file);
        }
        settings.userStart = static_cast<uint32_t>(p);
        settings.userLength = static_cast<uint32_t>(static_cast<int64_t>(kDiscEnd) - p);
    }
}

}  // namespace imagebuild
