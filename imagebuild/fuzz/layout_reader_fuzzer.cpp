// Fuzz entry: the input is a layout file; it is read, placed and turned into a table in memory. It
// must read as every file of the same text-mode stream reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "imagebuild/Imgforge/layout_reader.h"
#include "imagebuild/Imgforge/placement.h"
#include "imagebuild/Tocforge/fst_builder.h"
#include "imagebuild/tests/layout_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace imagebuild;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    LayoutReading reading(bytes);
    LayoutReading same(SameTextModeStream(bytes));
    if (!SameReading(reading, same)) std::abort();
    BuildSettings& settings = reading.settings;
    AlignmentTable& alignments = reading.alignments;
    DiscFileList& files = reading.files;
    PlaceUserFiles(settings, alignments, files, nullptr);
    FstBuilder builder;
    for (DiscFileIterator it(files); !it.IsDone(); it.Next())
        builder.AddEntry(it.CurrentItem()->name, it.CurrentItem()->offset, it.CurrentItem()->length);
    builder.Number();
    FstBytes(builder);
    return 0;
}
