// Recording stand-ins for the kit's programs, for tests of what starts them: a shell script that
// appends one line to a log when it starts ("<name> <arguments...> | <entries of a watched
// directory>") and one when it ends ("<name> done"), and that can be made to block on a pipe (a
// FIFO) until the test releases it.
#pragma once

#include <string>

namespace kit_test {

struct FakeTool {
    std::string log;    // the log file (appended to)
    std::string watch;  // a directory whose entries each start line lists ("" for none)
    std::string gate;   // a FIFO the tool reads one line from before it ends ("" for none)
};

// Writes the stand-in as an executable file at `path`.
void writeFakeTool(const std::string& path, const FakeTool& fake);

// A FIFO for FakeTool::gate.
class Gate {
public:
    explicit Gate(std::string path);  // makes the FIFO; throws std::runtime_error when it cannot
    ~Gate();                          // releases a reader still waiting, then removes the FIFO
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    const std::string& path() const { return path_; }
    // Lets one waiting tool go on: writes a line as soon as a reader has the FIFO open (waiting up
    // to about 30 s for one). False when no reader came.
    bool release();

private:
    std::string path_;
};

}  // namespace kit_test
