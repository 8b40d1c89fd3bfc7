// Filesink: writes the files that a program on the development console sends, beneath the
// directory the server was started in.
#include <cstdio>

#include "platform/base/error_text.h"
#include "platform/confine/confined_dir.h"
#include "target-servers/file_sink.h"

int main() {
    platform::confine::ConfinedDir root;
    if (const platform::Status opened = root.open("."); !opened) {
        std::fprintf(stderr, "cannot open the current directory: %s\n",
                     platform::errorText(opened.errorNumber()).c_str());
        return 1;
    }
    target_servers::ServerStreams streams{stdout, stderr};
    target_servers::FileSinkHandler handler(root, streams);
    return target_servers::run_server(target_servers::kFileSinkPort, handler, streams);
}
