// The two exports of the layout library.

#include "Flayd/layout/dvd_file_layout_descriptor_imp.h"

#include <memory>
#include <new>

extern "C" __attribute__((visibility("default"))) DvdFileLayoutDescriptor* CreateVXQ() {
    try {
        // The caller owns the description from here and hands it back to DestroyVXQ.
        return std::make_unique<vxq::DvdFileLayoutDescriptorImp>().release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

extern "C" __attribute__((visibility("default"))) void DestroyVXQ(DvdFileLayoutDescriptor* descriptor) {
    // The interface has no destructor of its own: the description CreateVXQ made goes as the whole
    // object it is.
    const std::unique_ptr<vxq::DvdFileLayoutDescriptorImp> owned(
        static_cast<vxq::DvdFileLayoutDescriptorImp*>(descriptor));
}
