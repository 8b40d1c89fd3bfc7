// Textsink: prints the texts that a program on the development console sends.
#include <cstdio>

#include "target-servers/text_sink.h"

int main() {
    target_servers::ServerStreams streams{stdout, stderr};
    target_servers::TextSinkHandler handler(streams);
    return target_servers::run_server(target_servers::kTextSinkPort, handler, streams);
}
