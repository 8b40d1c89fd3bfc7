// Fuzz target: a command file of any content applied to a description with a DVD root and entries.

#include "Flayd/layout/DvdFileLayoutDescriptor.h"
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DvdFileLayoutDescriptor* description = layout_fuzz::DescriptionForInput(data, size);
    if (description == nullptr) return 0;
    const layout_fuzz::Workspace& workspace = layout_fuzz::TheWorkspace();
    description->SetUserFile("sub", 0, false, 0);
    description->ApplyCommandFile(workspace.input.c_str(), false, layout_fuzz::IgnoreMessage,
                                  layout_fuzz::IgnoreProgress, nullptr);
    description->ApplyFileAlignment(true);
    description->SortUserFiles(2);
    DestroyVXQ(description);
    return 0;
}
