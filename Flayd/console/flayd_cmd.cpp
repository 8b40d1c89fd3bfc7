/*
 * Turns the parsed argument list into one layout command and carries out new, change and merge on
 * a layout description created by the loaded library. Parse binds the library, creates the
 * description and the temporary command file, then DispatchOptions tries help or usage, change,
 * merge, verify and finally new. Each of these steps takes its option and file names out of the
 * argument list. WriteCommandFile checks what remains and writes it as [CommandLine] lines, which
 * CmdNew and CmdChange hand to the library through GetCommandFileName. Parsing failures throw
 * codes through Fail; library failures are copied into errorCode and returned as false.
 */
#include "Flayd/console/flayd_cmd.h"

#include "common/path_helpers.h"
#include "common/string_helpers.h"
#include "platform/drives/path_convert.h"
#include "platform/text/ascii.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Rows end at the empty name. Each code is a FlaydCommand value, so -? asks for full usage and -h
// for help.
const flayd::OptionRow kCommandOptions[] = {
    {"-?", 1},  {"--?", 1},     {"-h", 2}, {"--h", 2},     {"-help", 2}, {"--help", 2},   {"-n", 3}, {"-new", 3},
    {"--n", 3}, {"--new", 3},   {"-c", 4}, {"-change", 4}, {"--c", 4},   {"--change", 4}, {"-m", 5}, {"-merge", 5},
    {"--m", 5}, {"--merge", 5}, {"-v", 6}, {"-verify", 6}, {"--v", 6},   {"--verify", 6}, {"", 0},
};

// The trailing '=' makes LookupOption match these names by prefix, so the file name follows in the
// same argument. Code 0 is a real match, which is why callers test for a negative result.
const flayd::OptionRow kTemplateOptions[] = {
    {"-t=", 0}, {"-template=", 0}, {"--t=", 0}, {"--template=", 0}, {"", 0},
};

// Codes are ChangeSubOption bits, combined by ParseChange.
const flayd::OptionRow kSubOptions[] = {
    {"-r", 1}, {"--r", 1}, {"-replacefiles", 1},  {"--replacefiles", 1},
    {"-a", 2}, {"--a", 2}, {"-appendfiles", 2},   {"--appendfiles", 2},
    {"-u", 4}, {"--u", 4}, {"-undofileedits", 4}, {"--undofileedits", 4},
    {"", 0},
};

// The header keys: 16 long keys, then their 16 two-letter keys. The first of each half (the file
// revision) is not a command-line parameter.
const char* const kHeaderKeys[32] = {
    "FileRevision", "DvdRoot",     "Placement", "UserStart", "UserAlign", "DvdFillByte", "GameShort", "Company",
    "DiskNumber",   "GameVersion", "Streaming", "GameName",  "GameApp",   "FstStart",    "FstMaxLen", "FstEndAddress",
    "fr",           "dr",          "pl",        "us",        "ua",        "df",          "gs",        "co",
    "dn",           "gv",          "st",        "gn",        "ga",        "fs",          "fm",        "fe",
};
// Keys whose values are numbered per kind in the command file rather than written as given.
const char* const kUserFileKeys[] = {"uf", "userfile", "UserFiles"};
const char* const kRemoveKeys[] = {"rm", "RemoveFile"};
const char* const kAlignmentKeys[] = {"fa", "FileAlignment"};

using platform::ascii::equalIgnoringCase;
using platform::ascii::startsWithIgnoringCase;

// A case-insensitive prefix test, used after IsParameterKey has checked the key exactly, to choose
// how an argument is written.
template <std::size_t N>
bool StartsWithAny(const char* text, const char* const (&keys)[N]) {
    for (const char* key : keys) {
        if (startsWithIgnoringCase(text, key)) return true;
    }
    return false;
}

// The error_code overload keeps a filesystem error from throwing. Such a path counts as missing,
// as does null.
bool Exists(const char* path) {
    std::error_code error;
    return path != nullptr && fs::exists(path, error);
}

}  // namespace

// When fileOptional is true, a new command may run without a layout file name.
FlaydCmd::FlaydCmd(int count, char** values, bool optional) : CmdLineParser(count, values), fileOptional(optional) {}

// The description is destroyed through the library's own function before the module is released,
// since that function lives in the library.
FlaydCmd::~FlaydCmd() {
    if (descriptor != nullptr && destroyFunction != nullptr) destroyFunction(descriptor);
    descriptor = nullptr;
    library.reset();
    delete tmpFile;
}

// The base class discards all output; FlaydConsole overrides these to print it.
void FlaydCmd::EchoPrintf(const char*, ...) {}
void FlaydCmd::EchoVPrintf(const char*, va_list) {}
void FlaydCmd::ErrorPrintf(const char*, ...) {}
void FlaydCmd::ErrorVPrintf(const char*, va_list) {}

// Callback handed to the library with this as userData. Messages of a nonzero kind always go to
// the error output; kind 0 goes to echo only when -echo is on.
void FlaydCmd::OnLibraryMessage(void* userData, int kind, const char* format, ...) {
    auto* self = static_cast<FlaydCmd*>(userData);
    va_list arguments;
    va_start(arguments, format);
    if (kind != 0) {
        self->ErrorVPrintf(format, arguments);
    } else if (self->IsEchoOn()) {
        self->EchoVPrintf(format, arguments);
    }
    va_end(arguments);
}

// subOptions starts at 5, the replace and undo bits. Only a template option or -change resets it,
// and CmdNew loads a template only when it is 0.
void FlaydCmd::Parse() {
    CmdLineParser::Parse();
    command = CommandNone;
    subOptions = 5;

    // The library and the description are set up before the no-argument check, so even the short
    // usage needs the library to load.
    platform::Result<platform::Module> loaded = platform::Module::load("VXQ.DLL");
    if (!loaded) Fail(CmdErrorCannotLoadLibrary);
    library = std::move(*loaded);
    destroyFunction = library->function<DestroyVXQFunction>("DestroyVXQ");
    auto create = library->function<CreateVXQFunction>("CreateVXQ");
    if (destroyFunction == nullptr || create == nullptr) Fail(CmdErrorCannotLoadLibrary);
    descriptor = create();
    if (descriptor == nullptr) Fail(CmdErrorCannotLoadLibrary);

    // No arguments means short usage, and no temporary file is made.
    if (errorCode == CmdErrorNoArgument) {
        command = CommandShortUsage;
        return;
    }
    // A TmpFile constructor that throws an unsigned long is reported as 203.
    try {
        tmpFile = new TmpFile("__KVX_cmd_");
    } catch (unsigned long) {
        Fail(CmdErrorCannotCreateTmpFile);
    }
    // The hook runs before DispatchOptions, so a derived class can arrange removal of the file
    // even if parsing then fails.
    OnCommandFileCreated(tmpFile->GetName());
    DispatchOptions();
}

// Returns the code of the first row that equals the argument ignoring case or, for a name ending
// in '=', that begins it: "-Template=a.vxq" gives 0. Null and unknown arguments give -1.
int FlaydCmd::LookupOption(const char* argument, const flayd::OptionRow* table) {
    if (argument == nullptr) return -1;
    for (const flayd::OptionRow* row = table; row->name[0] != '\0'; ++row) {
        const std::size_t length = std::strlen(row->name);
        if (equalIgnoringCase(argument, row->name)) return row->code;
        if (row->name[length - 1] == '=' && startsWithIgnoringCase(argument, row->name)) return row->code;
    }
    return -1;
}

// Sets command and removes the first argument, anywhere in the list, whose option code is code.
bool FlaydCmd::TakeOption(int code) {
    for (unsigned i = 0; i < GetArgumentCount(); ++i) {
        if (LookupOption(GetArgument(static_cast<int>(i)), kCommandOptions) == code) {
            command = code;
            RemoveArgument(static_cast<int>(i));
            return true;
        }
    }
    return false;
}

// Order matters. Help or usage anywhere wins, then -change anywhere, then -merge or -verify only
// as the first argument. Anything else, even with no -new, is treated as new.
void FlaydCmd::DispatchOptions() {
    if (HasConsoleCommands() && (TakeOption(CommandFullUsage) || TakeOption(CommandHelp))) return;
    if (ParseChange()) return;
    if (ParseMerge()) return;
    if (HasConsoleCommands() && ParseVerify()) return;
    ParseNew();
}

// Returns a new full path, freed by the caller, for a template option, or null when the argument
// is none. "-t=" with nothing after fails with 209. The strchr cannot miss because the matched
// name ends in '='.
char* FlaydCmd::ParseTemplateOption(const char* argument) {
    if (LookupOption(argument, kTemplateOptions) < 0) return nullptr;
    const char* value = std::strchr(argument, '=') + 1;
    if (*value == '\0') Fail(CmdErrorMissingFileName);
    return MakeFullPath(value);
}

// The scan stops at the first -new or template option. After -new, only the argument now in its
// place is tried as a template. The remaining arguments go to WriteCommandFile, which finds the
// layout file.
bool FlaydCmd::ParseNew() {
    int position = 0;
    while (static_cast<unsigned>(position) < GetArgumentCount() && command != CommandNew) {
        const char* arg = GetArgument(position);
        if (LookupOption(arg, kCommandOptions) == CommandNew) {
            RemoveArgument(position);
            command = CommandNew;
            if (static_cast<unsigned>(position) >= GetArgumentCount()) break;
            arg = GetArgument(position);
        }
        if (char* path = ParseTemplateOption(arg)) {
            // The argument text is copied before RemoveArgument frees it, so the error report can
            // still show it.
            const std::string text = arg;
            RemoveArgument(position);
            command = CommandNew;
            subOptions = 0;
            if (!Exists(path)) {
                FreeString(path);
                SetErrorText(text.c_str());
                Fail(CmdErrorInvalidFileName);
            }
            FreeString(secondFile);
            secondFile = path;
        }
        if (command == CommandNew) break;
        ++position;
    }
    // Command New is set even without -new. With fileOptional false, a missing layout file name
    // fails with 209.
    WriteCommandFile();
    command = CommandNew;
    if (!fileOptional && layoutFile == nullptr) Fail(CmdErrorMissingFileName);
    return true;
}

// -change may stand anywhere, but at least one argument must follow it.
bool FlaydCmd::ParseChange() {
    int position = -1;
    for (unsigned i = 0; i < GetArgumentCount(); ++i) {
        if (LookupOption(GetArgument(static_cast<int>(i)), kCommandOptions) == CommandChange) {
            position = static_cast<int>(i);
            break;
        }
    }
    if (position < 0) return false;
    RemoveArgument(position);
    command = CommandChange;
    if (static_cast<unsigned>(position) >= GetArgumentCount()) Fail(CmdErrorMissingFileName);
    subOptions = 0;
    // Sub-options are read only right after -change. -r replaces any bits already read and stops
    // the run; the others add up, so -a -u gives 6 and -a -r gives 1.
    while (static_cast<unsigned>(position) < GetArgumentCount()) {
        const int bit = LookupOption(GetArgument(position), kSubOptions);
        if (bit < 0) break;
        RemoveArgument(position);
        if (bit == SubOptionReplaceFiles) {
            subOptions = SubOptionReplaceFiles;
            break;
        }
        subOptions |= bit;
    }
    // The argument that names the layout file, for the error text.
    std::string named;
    // The first plain argument is kept as typed, since WriteCommandFile replaces it with a full
    // path.
    for (unsigned i = 0; i < GetArgumentCount(); ++i) {
        const char* arg = GetArgument(static_cast<int>(i));
        if (arg[0] != '-' || arg[1] == '\0') {
            named = arg;
            break;
        }
    }
    WriteCommandFile();
    // Unlike new, change always needs a layout file that exists.
    if (layoutFile == nullptr) Fail(CmdErrorMissingFileName);
    if (!Exists(layoutFile)) {
        SetErrorText(named.c_str());
        Fail(CmdErrorInvalidFileName);
    }
    return true;
}

// -merge counts only as the first argument and takes the next two as source and target, and both
// must exist. Later arguments are not examined, since merge writes no command file.
bool FlaydCmd::ParseMerge() {
    if (GetArgumentCount() == 0 || LookupOption(GetArgument(0), kCommandOptions) != CommandMerge) return false;
    RemoveArgument(0);
    if (GetArgumentCount() < 2) Fail(CmdErrorMissingFileName);
    char* source = MakeFullPath(GetArgument(0));
    if (!Exists(source)) {
        FreeString(source);
        SetErrorArgument(0);
        Fail(CmdErrorInvalidFileName);
    }
    FreeString(secondFile);
    secondFile = source;
    RemoveArgument(0);
    // The target's text is copied before its removal because the existence check comes after that
    // removal.
    char* target = MakeFullPath(GetArgument(0));
    const std::string named = GetArgument(0);
    RemoveArgument(0);
    if (!Exists(target)) {
        FreeString(target);
        SetErrorText(named.c_str());
        Fail(CmdErrorInvalidFileName);
    }
    FreeString(layoutFile);
    layoutFile = target;
    command = CommandMerge;
    return true;
}

// As with merge, -verify counts only as the first argument and must be followed by one existing
// layout file. Any further arguments are left unread.
bool FlaydCmd::ParseVerify() {
    if (GetArgumentCount() == 0 || LookupOption(GetArgument(0), kCommandOptions) != CommandVerify) return false;
    RemoveArgument(0);
    if (GetArgumentCount() == 0) Fail(CmdErrorMissingFileName);
    char* path = MakeFullPath(GetArgument(0));
    if (!Exists(path)) {
        FreeString(path);
        SetErrorArgument(0);
        Fail(CmdErrorInvalidFileName);
    }
    RemoveArgument(0);
    FreeString(layoutFile);
    layoutFile = path;
    command = CommandVerify;
    return true;
}

// Returns a new string that the caller frees with FreeString. The name is copied into a writable
// buffer because NormalizePath edits in place, and null is read as an empty name. A relative name
// is joined to the current directory: with /home/u current, a name left as dir\f.vxq after
// normalising becomes /home/u/dir/f.vxq.
char* FlaydCmd::MakeFullPath(const char* name) {
    std::string text = name ? name : "";
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    NormalizePath(buffer.data());
    text = buffer.data();
    if (platform::isDriveFormPath(text)) {
        // A drive's current directory is its mount root.
        platform::NativePath native = platform::toNativePath(text);
        // If the drive cannot be mapped, the normalised text is returned as it stands.
        return StrDup(native ? native.path.c_str() : text.c_str());
    }
    // "\dir\f.vxq" lies on the current drive, the one whose mount directory holds the current
    // directory; a path with a leading slash is a native absolute path.
    if (platform::isRootRelativePath(text)) return StrDup(platform::rootRelativePath(text).c_str());
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    if (!text.empty() && text[0] == '/') return StrDup(text.c_str());
    // A failing current_path gives an empty string, and the name is then joined to "/".
    std::error_code error;
    std::string full = fs::current_path(error).string();
    if (full.empty() || full.back() != '/') full += '/';
    full += text;
    return StrDup(full.c_str());
}

// Returns 0 (a match) only when the text begins with key, ignoring case, and '=' follows at once:
// "DR=/mnt" matches dr, "drx=1" does not.
int FlaydCmd::MatchParameterKey(const char* text, const char* key) {
    if (!startsWithIgnoringCase(text, key)) return 1;
    return text[std::strlen(key)] == '=' ? 0 : 1;
}

// Indices 0 and 16 are the file revision keys, which are skipped so the revision cannot be set
// from the command line.
bool FlaydCmd::IsParameterKey(const char* text) {
    for (int i = 1; i < 16; ++i) {
        if (MatchParameterKey(text, kHeaderKeys[i]) == 0) return true;
    }
    for (int i = 17; i < 32; ++i) {
        if (MatchParameterKey(text, kHeaderKeys[i]) == 0) return true;
    }
    for (const char* key : {"uf", "userfile", "UserFiles", "rm", "RemoveFile", "fa", "FileAlignment"}) {
        if (MatchParameterKey(text, key) == 0) return true;
    }
    return false;
}

// Checks every remaining argument and writes each as a line of the command file. Without a
// temporary file nothing is written, but the checks still run. A plain argument becomes
// layoutFile, and a second one fails with 210; an argument starting with '-' must be a parameter
// key with '=' and is written without the dash. The file is closed at the end so the library can
// read it.
bool FlaydCmd::WriteCommandFile() {
    std::FILE* file = tmpFile ? tmpFile->GetFile() : nullptr;
    auto line = [&](const std::string& text) {
        if (file) std::fprintf(file, "%s\n", text.c_str());
    };
    line("[CommandLine]");
    int userFiles = 0, alignments = 0, removals = 0;
    for (unsigned i = 0; i < GetArgumentCount(); ++i) {
        const char* arg = GetArgument(static_cast<int>(i));
        // A line end inside an argument would add lines of its own to the command file.
        if (std::strpbrk(arg, "\r\n") != nullptr) {
            SetErrorText(arg);
            Fail(CmdErrorInvalidArgument);
        }
        if (arg[0] != '-' || arg[1] == '\0') {
            if (layoutFile != nullptr) {
                SetErrorText(arg);
                Fail(CmdErrorInvalidArgument);
            }
            layoutFile = MakeFullPath(arg);
            continue;
        }
        const char* text = arg + 1;
        if (!IsParameterKey(text)) {
            SetErrorText(arg);
            Fail(CmdErrorInvalidArgument);
        }
        // The result is never null here, because IsParameterKey matched only keys followed by '='.
        const char* value = std::strchr(text, '=');
        // User files, alignments and removals each get their own counter. -uf=a.bin then
        // -UserFiles=b.bin give uf0=a.bin and uf1=b.bin, and -fa=32 gives fa0="32" with the value
        // quoted.
        if (StartsWithAny(text, kUserFileKeys)) {
            line("uf" + std::to_string(userFiles++) + value);
        } else if (StartsWithAny(text, kAlignmentKeys)) {
            line("fa" + std::to_string(alignments++) + "=\"" + (value + 1) + "\"");
        } else if (StartsWithAny(text, kRemoveKeys)) {
            line("rm" + std::to_string(removals++) + value);
        } else {
            line(text);
        }
    }
    if (tmpFile) tmpFile->Close();
    return true;
}

// Copies the library's error code so the caller's false result and GetErrorCode agree.
bool FlaydCmd::FailedWith(DvdFileLayoutDescriptor* d) {
    errorCode = static_cast<unsigned long>(d->GetErrorCode());
    return false;
}

// Works on target if given, otherwise on the own description. A template is loaded first only when
// subOptions is 0, that is when -t= was given. The command file then applies on top, missing user
// files are dropped, and the user file list is built before alignment.
bool FlaydCmd::CmdNew(DvdFileLayoutDescriptor* target) {
    DvdFileLayoutDescriptor* d = Target(target);
    d->ResetToDefaults();
    if (subOptions == 0) {
        EchoPrintf("Parsing template file - \"%s\" ... ", secondFile);
        const bool loaded = d->Load(secondFile, true, OnLibraryMessage, nullptr, this);
        EchoPrintf("\n");
        if (!loaded) return FailedWith(d);
    }
    EchoPrintf("Parsing command line input ... ");
    if (!d->ApplyCommandFile(GetCommandFileName(), false, OnLibraryMessage, nullptr, this)) {
        EchoPrintf("\n");
        return FailedWith(d);
    }
    d->RemoveMissingUserFiles(OnLibraryMessage, nullptr, this);
    EchoPrintf("\nGenerating user files list ...\n");
    if (!d->AppendUserFiles(OnLibraryMessage, nullptr, this)) {
        EchoPrintf("\n");
        return FailedWith(d);
    }
    EchoPrintf("\nApplying default file alignment to files ... \n");
    d->ApplyFileAlignment(false);
    EchoPrintf("\n");
    d->SetModified(true);
    return true;
}

// Loads the existing layout file first. With -r, all user files are removed before the command
// file is applied and the list is rebuilt after it. Otherwise -a appends files after the command
// file, and -u undoes edits both before and after it.
bool FlaydCmd::CmdChange(DvdFileLayoutDescriptor* target) {
    DvdFileLayoutDescriptor* d = Target(target);
    d->ResetToDefaults();
    EchoPrintf("Parsing input file ... ");
    if (!d->Load(layoutFile, true, OnLibraryMessage, nullptr, this)) {
        EchoPrintf("\n");
        return FailedWith(d);
    }
    EchoPrintf("\n");
    if (subOptions & SubOptionReplaceFiles) {
        d->RemoveAllUserFiles();
    } else if (subOptions & SubOptionUndoFileEdits) {
        d->UndoFileEdits(nullptr, nullptr, nullptr);
    }
    EchoPrintf("Parsing command line input ... ");
    if (!d->ApplyCommandFile(GetCommandFileName(), false, OnLibraryMessage, nullptr, this)) {
        EchoPrintf("\n");
        return FailedWith(d);
    }
    if (subOptions & SubOptionReplaceFiles) {
        EchoPrintf("\nRebuilding user file list ... ");
        if (!d->ReplaceUserFiles(nullptr, nullptr, nullptr)) {
            EchoPrintf("\n");
            return FailedWith(d);
        }
    } else {
        if (subOptions & SubOptionAppendFiles) {
            EchoPrintf("\nAppending files to exist list ... ");
            if (!d->AppendUserFiles(nullptr, nullptr, nullptr)) return FailedWith(d);
        }
        if (subOptions & SubOptionUndoFileEdits) {
            EchoPrintf("\nUndo edited entries in exist list ... ");
            d->UndoFileEdits(nullptr, nullptr, nullptr);
        }
    }
    EchoPrintf("\n");
    EchoPrintf("Applying default file alignment to files ... \n");
    d->ApplyFileAlignment(false);
    d->SetModified(true);
    return true;
}

// Loads the source with true, then the target and the source again with false, each without
// callbacks. The caller saves the result to the target.
bool FlaydCmd::CmdMerge(DvdFileLayoutDescriptor* target) {
    DvdFileLayoutDescriptor* d = Target(target);
    d->ResetToDefaults();
    if (IsEchoOn()) EchoPrintf("\nMerging %s into %s ...", secondFile, layoutFile);
    if (!d->Load(secondFile, true, nullptr, nullptr, nullptr)) return FailedWith(d);
    if (!d->Load(layoutFile, false, nullptr, nullptr, nullptr)) return FailedWith(d);
    if (!d->Load(secondFile, false, nullptr, nullptr, nullptr)) return FailedWith(d);
    d->ApplyFileAlignment(false);
    if (IsEchoOn()) EchoPrintf("\nMerge done.\n");
    d->SetModified(true);
    return true;
}
