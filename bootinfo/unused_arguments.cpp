/*
 * Walks argv as getopt would, skipping options, their values and clustered flags, and returns the
 * first word no option reads.
 */
#include "bootinfo/unused_arguments.h"

#include <cstring>

namespace bootinfo {

const char* FirstUnusedArgument(int argc, char* const* argv, const char* optstring, char stopOption) {
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (std::strcmp(word, "--") == 0) {
            return i + 1 < argc ? argv[i + 1] : nullptr;
        }
        if (word[0] != '-' || word[1] == '\0') {
            return word;  // a non-option: permuted away (or, POSIXLY_CORRECT, the end of parsing)
        }
        for (const char* c = word + 1; *c != '\0'; ++c) {
            if (*c == stopOption) {
                // Where the stop option is the word's last letter, everything after it belongs to
                // it and nothing is unused; anywhere else in a cluster the whole word counts as
                // unused.
                return c[1] == '\0' ? nullptr : word;
            }
            const char* spec = *c != ':' ? std::strchr(optstring, *c) : nullptr;
            if (spec != nullptr && spec[1] == ':') {
                if (c[1] == '\0') {
                    ++i;  // the value is the next word
                }
                break;
            }
        }
    }
    return nullptr;
}

}  // namespace bootinfo
