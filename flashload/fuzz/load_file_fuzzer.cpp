// Fuzz entry: the input is a load file; its records are read and listed as a dry run does.
#include <stdio.h>

#include <cstddef>
#include <cstdint>

#include "flashload/load_loop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // fmemopen refuses an empty buffer: an empty file is a one-byte stream read past its byte.
    static uint8_t none = 0;
    std::FILE* file = size == 0 ? ::fmemopen(&none, 1, "rb") : ::fmemopen(const_cast<uint8_t*>(data), size, "rb");
    std::FILE* sink = std::fopen("/dev/null", "w");
    if (file != nullptr && sink != nullptr && (size != 0 || std::fgetc(file) != EOF)) {
        flashpush::run_load(file, nullptr, size % 2 == 0, true, {sink, sink});
    }
    if (file != nullptr) std::fclose(file);
    if (sink != nullptr) std::fclose(sink);
    return 0;
}
