// A child process running a command-line peer, spoken to line by line over pipes.
#pragma once

#include <string>
#include <vector>

#include "platform/base/unique_fd.h"
#include "platform/process/process.h"

namespace kit_test {

class PeerProcess {
public:
    // Starts `program` with `args`, its standard input and output on pipes.
    explicit PeerProcess(const std::string& program, const std::vector<std::string>& args = {});
    ~PeerProcess();  // closes its input and reaps it
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Sends one line and returns the next line of output ("<eof>" when the peer has gone).
    std::string ask(const std::string& line);
    void send(const std::string& line);
    std::string readLine();

    void kill(int signal);  // signals it and reaps it
    // Closes its standard input and returns how it ended.
    platform::ExitStatus finish();
    int pid() const { return process_.pid(); }
    // Whether a line (or the end) can be read now, waiting at most timeoutMs.
    bool readable(int timeoutMs);

private:
    platform::Process process_;
    platform::UniqueFd in_;
    platform::UniqueFd out_;
    std::string pending_;
};

}  // namespace kit_test
