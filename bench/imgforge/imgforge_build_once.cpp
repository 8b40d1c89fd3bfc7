// One image build in a process of its own, as a program that calls the builder does it: the
// process starts, builds the layout named by its argument once and ends. The table's 0x40000-byte
// limit is not enforced, so that the large trees of the benchmark run every step to the disc map.
//
// Usage: imgforge_build_once LAYOUT   (exit code: the build's result)
#include <cstdio>

#include "imagebuild/Imgforge/build_steps.h"
#include "imagebuild/Imgforge/imgforge.h"
#include "platform/module/string_table.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: imgforge_build_once LAYOUT\n");
        return 2;
    }
    const int result = imagebuild::BuildImage(
        argv[1], [] { return &platform::ownStringTable(); }, false);
    if (result != ImgforgeResult::Ok) std::fprintf(stderr, "imgforge_build_once: the build gave %d\n", result);
    return result;
}
