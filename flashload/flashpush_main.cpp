// Flashpush: loads a firmware load file into a target device's flash memory over TCP or a
// serial line.
#include <cstdio>
#include <string>
#include <vector>

#include "flashload/flashpush.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    return flashpush::run(args, flashpush::kTargetPort, flashpush::Streams{stdout, stderr});
}
