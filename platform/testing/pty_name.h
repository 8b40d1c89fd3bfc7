// The path of a pseudo-terminal's other side (/dev/pts/N), for tests that play a serial peer.
#pragma once

#include <string>

namespace kit_test {

// Empty when master is no pseudo-terminal master.
std::string ptyPeerName(int master);

}  // namespace kit_test
