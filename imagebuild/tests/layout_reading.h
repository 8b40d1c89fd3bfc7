// One reading of a layout text by the builder's reader, and the comparison of two readings. The
// reader takes the bytes as their text-mode stream (TextModeLines) gives them, so two byte texts of
// one text-mode stream read the same: the bytes, and their stream with every LF written as CR LF
// (which the stream turns back into the same text).
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "imagebuild/Imgforge/layout_reader.h"

namespace imagebuild {

struct LayoutReading {
    BuildSettings settings;
    AlignmentTable alignments;
    DiscFileList files;
    explicit LayoutReading(std::string_view text) { ReadLayout(text, settings, alignments, files); }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (DiscFileIterator it(files); !it.IsDone(); it.Next()) names.push_back(it.CurrentItem()->name);
        return names;
    }
};

// The bytes of another file whose text-mode stream is that of `bytes`.
inline std::string SameTextModeStream(std::string_view bytes) {
    std::string out;
    for (const char c : TextModeLines(bytes)) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

inline bool SameSettings(const BuildSettings& a, const BuildSettings& b) {
    return a.fileRevision == b.fileRevision && a.dvdRoot == b.dvdRoot && a.placement == b.placement &&
           a.userAlign == b.userAlign && a.dvdFillByte == b.dvdFillByte &&
           std::memcmp(a.gameShort, b.gameShort, sizeof a.gameShort) == 0 &&
           std::memcmp(a.company, b.company, sizeof a.company) == 0 && a.diskNumber == b.diskNumber &&
           a.gameVersion == b.gameVersion && a.streaming == b.streaming &&
           std::memcmp(a.gameName, b.gameName, sizeof a.gameName) == 0 && a.gameApp == b.gameApp &&
           a.fstStart == b.fstStart && a.fstMaxLen == b.fstMaxLen && a.fstEndAddress == b.fstEndAddress &&
           a.userStart == b.userStart;
}

inline bool SameReading(LayoutReading& a, LayoutReading& b) {
    if (!SameSettings(a.settings, b.settings) || a.alignments.Entries() != b.alignments.Entries()) return false;
    if (a.files.GetCount() != b.files.GetCount()) return false;
    DiscFileIterator x(a.files), y(b.files);
    for (; !x.IsDone() && !y.IsDone(); x.Next(), y.Next()) {
        const DiscFile& f = *x.CurrentItem();
        const DiscFile& g = *y.CurrentItem();
        if (std::strcmp(f.name, g.name) != 0 || f.length != g.length || f.handEdit != g.handEdit ||
            f.alignment != g.alignment)
            return false;
    }
    return x.IsDone() && y.IsDone();
}

}  // namespace imagebuild
