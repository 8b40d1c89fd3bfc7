// The editor's help: help contexts (0x20000 plus a template or control id) and the help finder
// open the kit's help page on the section that belongs to them.
#pragma once

#include <string>

#include "platform/ui/application.h"

namespace flaydgui {

// The help page's anchor for a context; empty for the page's beginning.
std::string HelpAnchor(unsigned long context);
// The address the viewer is given: the help page, with "#anchor" when there is one.
std::string HelpAddress(platform::ui::HelpService::Command command, unsigned long context);

class FlaydHelpService : public platform::ui::HelpService {
public:
    void showHelp(Command command, unsigned long context) override;
};

}  // namespace flaydgui
