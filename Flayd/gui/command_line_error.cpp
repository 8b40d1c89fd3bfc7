/*
 * Maps an engine failure code from the command-line parser to the text of the error box, and each
 * message ends in a newline.
 */
#include "Flayd/gui/command_line_error.h"

#include "Flayd/console/cmd_line_parser.h"

namespace flaydgui {

std::string CommandLineErrorText(unsigned long code, const char* errorText) {
    // A null errorText becomes empty, so the three messages that name an argument or file then end
    // at their colon.
    const std::string named = errorText ? errorText : "";
    switch (code) {
        case CmdErrorCannotLoadLibrary: return "Cannot load VXQ.DLL\n";
        case CmdErrorCannotCreateTmpFile: return "Cannot create tmp file\n";
        case CmdErrorInvalidCommandFile: return "Invalid command file: " + named + "\n";
        case CmdErrorInvalidFileName: return "Invalid file name: " + named + "\n";
        case CmdErrorMissingFileName: return "Missing file name\n";
        case CmdErrorInvalidArgument: return "Invalid argument: " + named + "\n";
        case CmdErrorTwoCommandFiles: return "Cannot specify more than one Command File.\n";
        default: return "Unknown error.\n";
    }
}

}  // namespace flaydgui
