/*
 * Forwards the interface slots of DvdFileLayoutDescriptorImp to DvdVXQ. The scan and list
 * operations drop the progress callback and pass the message callback and user data on. The two
 * flag setters store the new value and hand back the old one. Replace and Append differ only in
 * the append flag they give to ScanUserFiles.
 */
#include "Flayd/layout/dvd_file_layout_descriptor_imp.h"

#include "Flayd/layout/vxq_strings.h"

#include <cstdlib>

namespace vxq {

// The supported revision is the number at the start of a loaded string resource; std::atoi gives 0
// when that text does not begin with digits.
int DvdFileLayoutDescriptorImp::GetSupportedFileRevision() { return std::atoi(VxqString(IDS_SUPPORTED_REVISION)); }

// Returns the flag as it was before the call: with modified true, SetModified(false) returns true
// and leaves the flag false.
bool DvdFileLayoutDescriptorImp::SetModified(bool value) {
    const bool previous = modified;
    modified = value;
    return previous;
}

bool DvdFileLayoutDescriptorImp::SetDvdRootChanged(bool changed) {
    const bool previous = dvdRootChanged;
    dvdRootChanged = changed;
    return previous;
}

bool DvdFileLayoutDescriptorImp::ReplaceUserFiles(MessageCallback cb, ProgressCallback, void* ud) {
    return ScanUserFiles(false, cb, ud);
}

bool DvdFileLayoutDescriptorImp::AppendUserFiles(MessageCallback cb, ProgressCallback, void* ud) {
    return ScanUserFiles(true, cb, ud);
}

void DvdFileLayoutDescriptorImp::UndoFileEdits(MessageCallback, ProgressCallback, void*) { UndoUserFileEdits(); }

bool DvdFileLayoutDescriptorImp::RemoveMissingUserFiles(MessageCallback cb, ProgressCallback, void* ud) {
    return DropMissingUserFiles(cb, ud);
}

bool DvdFileLayoutDescriptorImp::SetUserFile(const char* path, int length, bool handEdited, int alignment) {
    return DvdVXQ::SetUserFile(path, length, handEdited, alignment);
}

void DvdFileLayoutDescriptorImp::GetUserFile(int index, const char** path, const char** extension, int* length,
                                             bool* handEdited, int* alignment) {
    DvdVXQ::GetUserFile(index, path, extension, length, handEdited, alignment);
}

bool DvdFileLayoutDescriptorImp::FindUserFile(const char* path, const char** extension, int* length, bool* handEdited,
                                              int* alignment) {
    return DvdVXQ::FindUserFile(path, extension, length, handEdited, alignment);
}

bool DvdFileLayoutDescriptorImp::CutUserFile(int index) { return DvdVXQ::CutUserFile(index); }

bool DvdFileLayoutDescriptorImp::PasteCutBuffer(int index, bool before) {
    return DvdVXQ::PasteCutBuffer(index, before);
}

void DvdFileLayoutDescriptorImp::MoveUserFiles(int target, const int* indices, int count) {
    DvdVXQ::MoveUserFiles(target, indices, count);
}

}  // namespace vxq
