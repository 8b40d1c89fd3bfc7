#pragma once

namespace bootinfo {

// Arguments that getopt would pass over without anyone reading them.

// The first command-line word of argv[1..argc) that is neither an option, nor an option's value, nor
// one of the words after the option stopOption (which ends option parsing and must close its word:
// "-va" does, "-av" does not); null when there is none. optstring is getopt's option string.
const char* FirstUnusedArgument(int argc, char* const* argv, const char* optstring, char stopOption);

}  // namespace bootinfo
