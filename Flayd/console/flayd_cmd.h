#pragma once

// FlaydCmd: the command layer both layout editors build on. Binds the layout library ("VXQ.DLL"),
// owns the one layout description and the temporary command file, selects the command from the
// arguments (new, change, merge, verify, usage, help) and carries out new, change and merge.

#include "Flayd/console/cmd_line_parser.h"
#include "Flayd/layout/DvdFileLayoutDescriptor.h"
#include "common/tmp_file.h"
#include "platform/module/module.h"

#include <cstdarg>
#include <memory>
#include <optional>

enum FlaydCommand : int {
    CommandShortUsage = 0,
    CommandFullUsage = 1,
    CommandHelp = 2,
    CommandNew = 3,
    CommandChange = 4,
    CommandMerge = 5,
    CommandVerify = 6,
    CommandNone = 7,
};

enum ChangeSubOption : int {
    SubOptionReplaceFiles = 1,
    SubOptionAppendFiles = 2,
    SubOptionUndoFileEdits = 4,
};

namespace flayd {

struct OptionRow {
    char name[28];
    std::int32_t code;
};

}  // namespace flayd

class FlaydCmd : public CmdLineParser {
public:
    FlaydCmd(int count, char** values, bool optional);
    ~FlaydCmd() override;

    void Parse() override;

    virtual void EchoPrintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void EchoVPrintf(const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));
    virtual void ErrorPrintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void ErrorVPrintf(const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));
    virtual bool CmdNew(DvdFileLayoutDescriptor* target);
    virtual bool CmdChange(DvdFileLayoutDescriptor* target);
    virtual bool CmdMerge(DvdFileLayoutDescriptor* target);

    static void OnLibraryMessage(void* userData, int kind, const char* format, ...);

    DvdFileLayoutDescriptor* GetDescriptor() const { return descriptor; }
    const char* GetCommandFileName() const { return tmpFile ? tmpFile->GetName() : nullptr; }

    // Parsing steps (members so that the tests and the graphical editor reach them).
    static int LookupOption(const char* argument, const flayd::OptionRow* table);
    static char* MakeFullPath(const char* name);
    static int MatchParameterKey(const char* text, const char* key);
    static bool IsParameterKey(const char* text);

protected:
    // The graphical editor's build has no verify, usage or help commands.
    virtual bool HasConsoleCommands() const { return true; }
    // Called once the temporary command file exists (the console removes it on Ctrl-C).
    virtual void OnCommandFileCreated(const char* /*name*/) {}

    void DispatchOptions();
    bool TakeOption(int code);
    bool ParseNew();
    bool ParseChange();
    bool ParseMerge();
    bool ParseVerify();
    char* ParseTemplateOption(const char* argument);
    bool WriteCommandFile();

    TmpFile* tmpFile = nullptr;
    bool fileOptional;
    std::optional<platform::Module> library;
    DestroyVXQFunction destroyFunction = nullptr;
    DvdFileLayoutDescriptor* descriptor = nullptr;

private:
    DvdFileLayoutDescriptor* Target(DvdFileLayoutDescriptor* target) { return target ? target : descriptor; }
    bool FailedWith(DvdFileLayoutDescriptor* d);
};
