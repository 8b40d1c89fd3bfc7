/*
 * Completes DvdVXQ with the header accessors, each a one-line wrapper over DvdHeader's field table
 * indexed by a Field constant, and with small state slots read straight from members. Numeric
 * fields pass through Number and SetNumber, which convert between the interface's int and the
 * uint32 the table stores. Setters go through DvdHeader's Set* methods, so they raise modified
 * only when the value actually changes. The list counts and the clear operations act directly on
 * the userFiles and cutBuffer arrays.
 */
#pragma once

// The class CreateVXQ makes: DvdVXQ with the interface slots it leaves open (error code, file
// revision, modified flag, the header accessors, the scans, the DVD-root-changed flag and the list
// counts).

#include "Flayd/layout/dvd_vxq.h"

namespace vxq {

class DvdFileLayoutDescriptorImp final : public DvdVXQ {
public:
    DvdFileLayoutDescriptorImp() = default;
    ~DvdFileLayoutDescriptorImp() override = default;

    int GetErrorCode() override { return errorCode; }
    int GetSupportedFileRevision() override;
    bool IsModified() override { return modified; }
    bool SetModified(bool value) override;

    int GetFileRevision() override { return Number(FieldFileRevision); }
    void SetFileRevision(int value) override { SetNumber(FieldFileRevision, value); }
    // The pointer comes from the field's std::string through c_str, so it stays valid only until
    // that field is set or the table is rebuilt.
    const char* GetDvdRoot() override { return GetTextField(FieldDvdRoot); }
    // Through DvdHeader::SetTextField a changed root also sets dvdRootChanged, and a null value is
    // stored as an empty string.
    void SetDvdRoot(const char* value) override { SetTextField(FieldDvdRoot, value); }
    bool GetPlacement() override { return GetFlagField(FieldPlacement); }
    void SetPlacement(bool value) override { SetFlagField(FieldPlacement, value); }
    int GetUserStart() override { return Number(FieldUserStart); }
    void SetUserStart(int value) override { SetNumber(FieldUserStart, value); }
    int GetUserAlign() override { return Number(FieldUserAlign); }
    void SetUserAlign(int value) override { SetNumber(FieldUserAlign, value); }
    int GetDvdFillByte() override { return Number(FieldDvdFillByte); }
    // SetNumberField masks the value by the field's type, so on a byte-typed field 0x1FF would be
    // stored as 0xFF.
    void SetDvdFillByte(int value) override { SetNumber(FieldDvdFillByte, value); }
    const char* GetGameShort() override { return GetTextField(FieldGameShort); }
    void SetGameShort(const char* value) override { SetTextField(FieldGameShort, value); }
    const char* GetCompany() override { return GetTextField(FieldCompany); }
    void SetCompany(const char* value) override { SetTextField(FieldCompany, value); }
    int GetDiskNumber() override { return Number(FieldDiskNumber); }
    void SetDiskNumber(int value) override { SetNumber(FieldDiskNumber, value); }
    int GetGameVersion() override { return Number(FieldGameVersion); }
    void SetGameVersion(int value) override { SetNumber(FieldGameVersion, value); }
    bool GetStreaming() override { return GetFlagField(FieldStreaming); }
    void SetStreaming(bool value) override { SetFlagField(FieldStreaming, value); }
    const char* GetGameName() override { return GetTextField(FieldGameName); }
    void SetGameName(const char* value) override { SetTextField(FieldGameName, value); }
    const char* GetGameApp() override { return GetTextField(FieldGameApp); }
    void SetGameApp(const char* value) override { SetTextField(FieldGameApp, value); }
    int GetFstStart() override { return Number(FieldFstStart); }
    void SetFstStart(int value) override { SetNumber(FieldFstStart, value); }
    int GetFstMaxLen() override { return Number(FieldFstMaxLen); }
    void SetFstMaxLen(int value) override { SetNumber(FieldFstMaxLen, value); }
    int GetFstEndAddress() override { return Number(FieldFstEndAddress); }
    void SetFstEndAddress(int value) override { SetNumber(FieldFstEndAddress, value); }

    bool ReplaceUserFiles(MessageCallback cb, ProgressCallback pcb, void* ud) override;
    bool AppendUserFiles(MessageCallback cb, ProgressCallback pcb, void* ud) override;
    void UndoFileEdits(MessageCallback cb, ProgressCallback pcb, void* ud) override;
    bool RemoveMissingUserFiles(MessageCallback cb, ProgressCallback pcb, void* ud) override;
    bool IsDvdRootChanged() override { return dvdRootChanged; }
    bool SetDvdRootChanged(bool changed) override;

    // The user-file count bounds the indices that GetUserFile and CutUserFile accept;
    // PasteCutBuffer also accepts the count itself, which appends.
    int GetUserFileCount() override { return userFiles.GetCount(); }
    bool SetUserFile(const char* path, int length, bool handEdited, int alignment) override;
    void GetUserFile(int index, const char** path, const char** extension, int* length, bool* handEdited,
                     int* alignment) override;
    bool FindUserFile(const char* path, const char** extension, int* length, bool* handEdited, int* alignment) override;
    void RemoveAllUserFiles() override { userFiles.RemoveAll(); }
    int GetCutBufferCount() override { return cutBuffer.GetCount(); }
    bool CutUserFile(int index) override;
    bool PasteCutBuffer(int index, bool before) override;
    void ClearCutBuffer() override { cutBuffer.RemoveAll(); }
    void MoveUserFiles(int target, const int* indices, int count) override;

private:
    // The casts keep the bits: -1 is handed on as 0xFFFFFFFF before any masking, and it reads back
    // as -1 only when no mask has cut it.
    int Number(int field) const { return static_cast<int>(GetNumberField(field)); }
    void SetNumber(int field, int value) { SetNumberField(field, static_cast<std::uint32_t>(value)); }
};

}  // namespace vxq
