// The image builder's own reader of layout description files.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "imagebuild/Imgforge/build_settings.h"

namespace imagebuild {

// Text-mode reading: every CR LF becomes one LF.
std::string TextModeLines(std::string_view bytes);

// Reads a layout file's bytes into the settings, the alignment table and the list as the file's
// text-mode reading (TextModeLines) gives them, without making that copy: a key the text does not
// give keeps its value; entries are appended.
void ReadLayout(std::string_view text, BuildSettings& settings, AlignmentTable& alignments, DiscFileList& files);
// The same from an open file, read in pieces of `pieceBytes` as the reading goes on, so that the
// file is never held whole; false when a read failed (what came before it has been read).
inline constexpr size_t kLayoutPieceBytes = 64 * 1024;
bool ReadLayoutFile(std::FILE* file, BuildSettings& settings, AlignmentTable& alignments, DiscFileList& files,
                    size_t pieceBytes = kLayoutPieceBytes);

// A value read as the reader reads every value: hexadecimal when its second character is a
// lower-case 'x', else decimal; saturated to 32 bits; 0 when it is no number.
uint32_t LayoutNumber(std::string_view value);
// A decimal field (user-file lines); 0 when it is no number.
uint32_t DecimalField(std::string_view value);

}  // namespace imagebuild
