// Fuzz entry: the input is a layout file; it is read, placed and turned into a table in memory.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "imagebuild/Imgforge/layout_reader.h"
#include "imagebuild/Imgforge/placement.h"
#include "imagebuild/Tocforge/fst_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace imagebuild;
    BuildSettings settings;
    AlignmentTable alignments;
    DiscFileList files;
    ReadLayout(TextModeLines(std::string_view(reinterpret_cast<const char*>(data), size)), settings, alignments, files);
    PlaceUserFiles(settings, alignments, files, nullptr);
    FstBuilder builder;
    for (DiscFileIterator it(files); !it.IsDone(); it.Next())
        builder.AddEntry(it.CurrentItem()->name, it.CurrentItem()->offset, it.CurrentItem()->length);
    auto order = builder.Number();
    FstBytes(order, builder.NameTable());
    return 0;
}
