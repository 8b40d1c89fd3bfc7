#include "platform/help/help.h"

#include "platform/base/unique_fd.h"

#include "platform/module/module.h"
#include "platform/process/process.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

std::string helpDocumentPath(const std::string& name) {
    // <prefix>/share/help/<name> for a program in <prefix>/bin: the prefix is the program's
    // directory up to and with its last slash ("./" when it has none).
    const std::string bin = programDirectory();
    const std::size_t slash = bin.find_last_of('/');
    std::string path = slash == std::string::npos ? std::string("./") : bin.substr(0, slash + 1);
    path += "share/help/";
    path += name;
    return path;
}

Status openHelpDocument(const std::string& document) {
    ProcessOptions options;
    options.searchPath = true;
    // The opener's own chatter stays off the program's output.
    const UniqueFd quiet(::open("/dev/null", O_RDWR | O_CLOEXEC));
    options.stdinFd = quiet.get();
    options.stdoutFd = quiet.get();
    options.stderrFd = quiet.get();
    // Without a desktop the opener runs the viewer itself and ends with it: nothing here waits
    // for it, and it is no child of this program.
    const Status started = startDetached({"xdg-open", document}, options);
    if (!started) return Status(StatusCode::Unavailable, started.errorNumber(), "no help viewer");
    return {};
}

}  // namespace platform
