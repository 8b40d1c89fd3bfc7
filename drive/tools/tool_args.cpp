/*
 * Accepts only -v or -V, any number of times, to set verbose; each other argument after the
 * program name is printed on stderr and makes the result false.
 */
#include "drive/tools/tool_args.h"

#include <cstdio>

namespace drive {

bool ReadVerboseArguments(const char* tool, int argc, char** argv, bool& verbose) {
    verbose = false;
    bool good = true;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // The tests short-circuit at the terminator, so "" and "-" are rejected without reading
        // past their end.
        if (a[0] == '-' && (a[1] == 'v' || a[1] == 'V') && a[2] == '\0') {
            verbose = true;
        } else {
            std::fprintf(stderr, "%s: command-line arg \"%s\" not recognized\n", tool, a);
            good = false;
        }
    }
    return good;
}

}  // namespace drive
