/*
 * Runs the layout engine's command with all console output silenced: the four print overrides
 * throw their text away, and RunCommand resets the description before running new, change or
 * merge.
 */
#include "Flayd/gui/flayd_gui.h"

FlaydGUI::FlaydGUI(int argc, char** argv) : FlaydCmd(argc, argv, true) {
    switchesRecognised = false;
    echo = true;  // asked by the engine, without effect: every text is discarded
}

FlaydGUI::~FlaydGUI() = default;

void FlaydGUI::EchoPrintf(const char*, ...) {}
void FlaydGUI::EchoVPrintf(const char*, va_list) {}
void FlaydGUI::ErrorPrintf(const char*, ...) {}
void FlaydGUI::ErrorVPrintf(const char*, va_list) {}

bool FlaydGUI::RunCommand() {
    if (descriptor == nullptr) return false;
    descriptor->ResetToDefaults();
    switch (command) {
        case CommandNew: return CmdNew(nullptr);
        case CommandChange: return CmdChange(nullptr);
        case CommandMerge: return CmdMerge(nullptr);
        // Any other command succeeds without touching the reset description.
        default: return true;
    }
}
