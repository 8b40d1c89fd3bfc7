// Fuzz target: a layout description file of any content, loaded over a description that already
// holds entries, then saved and loaded again.

#include "Flayd/layout/DvdFileLayoutDescriptor.h"
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>

// Loads the fuzz input as a layout file over a description that already holds one hand-edited
// entry, reads every entry back, saves the result and loads that saved file into a fresh
// description, then runs verify. It returns 0 on every path, so only a crash or a sanitizer report
// marks an input as failing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DvdFileLayoutDescriptor* description = layout_fuzz::DescriptionForInput(data, size);
    if (description == nullptr) return 0;
    const layout_fuzz::Workspace& workspace = layout_fuzz::TheWorkspace();
    description->SetUserFile("a.bin", 4, true, 32);
    description->Load(workspace.input.c_str(), false, layout_fuzz::IgnoreMessage, layout_fuzz::IgnoreProgress, nullptr);
    // The bound includes the count, so the index just past the last entry is read as well; the
    // library answers that index with empty values.
    for (int i = 0; i <= description->GetUserFileCount(); ++i) {
        const char* path = nullptr;
        const char* extension = nullptr;
        int length = 0;
        bool handEdited = false;
        int alignment = 0;
        description->GetUserFile(i, &path, &extension, &length, &handEdited, &alignment);
    }
    const std::string saved = (workspace.dir / "saved.vxq").string();
    // The saved file is loaded again only when the save succeeds.
    if (description->Save(saved.c_str(), nullptr, nullptr, nullptr)) {
        DvdFileLayoutDescriptor* again = CreateVXQ();
        again->Load(saved.c_str(), true, nullptr, nullptr, nullptr);
        DestroyVXQ(again);
    }
    description->Verify();
    DestroyVXQ(description);
    return 0;
}
