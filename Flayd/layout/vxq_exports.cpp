// The two exports of the layout library.

#include "Flayd/layout/dvd_file_layout_descriptor_imp.h"

#include <new>

extern "C" __attribute__((visibility("default"))) DvdFileLayoutDescriptor* CreateVXQ() {
    try {
        return new vxq::DvdFileLayoutDescriptorImp;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

extern "C" __attribute__((visibility("default"))) void DestroyVXQ(DvdFileLayoutDescriptor* descriptor) {
    if (descriptor == nullptr) return;
    // The interface has no destructor of its own: the whole object goes through its header part.
    vxq::DvdHeader* header = static_cast<vxq::DvdFileLayoutDescriptorImp*>(descriptor);
    delete header;
}
