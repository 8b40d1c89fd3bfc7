// Fuzz target: an argument file ("@file") of any content, taken apart into the command and its
// options, the temporary command file written as for a real run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Flayd/console/flayd_cmd.h"
#include "platform/module/module.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"

namespace {

struct Workspace {
    kit_test::ScratchDir scratch{"flayd-args-fuzz"};
    std::string argument = "@" + scratch.file("arguments");
    // Held for the whole run: each parse loads the layout library, and it is never unloaded and
    // loaded again in between.
    platform::Result<platform::Module> library = platform::Module::load("VXQ.DLL");

    Workspace() {
        if (!library) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Workspace workspace;
    kit_test::writeFile(workspace.argument.substr(1), {reinterpret_cast<const char*>(data), size});
    char* argv[] = {workspace.argument.data()};
    FlaydCmd command(1, argv, false);
    try {
        command.Parse();
    } catch (unsigned long) {
        // a failure code: the argument file was refused
    }
    return 0;
}
