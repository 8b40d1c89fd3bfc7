/*
 * Runs the command that FlaydCmd selected as a console program. It prints the banner from the
 * version record, the usage pages, the verify report and the error reports on stdout, and it opens
 * the help document. Echo output reaches stdout only when -echo is on; error output always goes to
 * stderr after stdout is flushed. The temporary command file is registered for removal on Ctrl-C
 * and unregistered on destruction. Run follows Parse and reports failure as false, with the code
 * left in errorCode.
 */
#include "Flayd/console/flayd_console.h"

#include "Flayd/console/usage_text.h"
#include "platform/console/console.h"
#include "platform/help/help.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

namespace flayd {

namespace {

// The layout library's error messages during the verify's load, each as a line of the report
// (without the line ends around it); `count` (an int) counts them.
void ReportRefusedLine(void* count, int kind, const char* format, ...) {
    // Only messages of a nonzero kind are findings. Each is formatted into 1024 bytes, cut if
    // longer, then printed as one line and counted through the int that userData points to.
    if (kind == 0) return;
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    std::string_view line = text;
    while (!line.empty() && line.front() == '\n') line.remove_prefix(1);
    while (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
    ++*static_cast<int*>(count);
}

}  // namespace

// Passing false means a new command here needs a layout file name. A version record that fails to
// build leaves versionInfo empty, and every version string then prints as empty text.
FlaydConsole::FlaydConsole(int argc, char** argv) : FlaydCmd(argc, argv, false) {
    try {
        versionInfo = std::make_unique<VersionResourceInfo>();
    } catch (...) {
        versionInfo.reset();  // no record: the texts print empty
    }
}

// Unregisters only a name that registration accepted, as recorded by OnCommandFileCreated.
FlaydConsole::~FlaydConsole() {
    if (!registeredCommandFile.empty()) platform::unregisterUnlinkOnBreak(registeredCommandFile.c_str());
}

void FlaydConsole::OnCommandFileCreated(const char* name) {
    // Ctrl-C and Ctrl-Break end the program at once: the command file must not stay behind.
    if (platform::registerUnlinkOnBreak(name)) registeredCommandFile = name;
}

const char* FlaydConsole::VersionString(const char* name) const {
    return versionInfo ? versionInfo->GetString(name) : "";
}

const char* FlaydConsole::ProgramName() const { return VersionString("InternalName"); }

// EchoPrintf and EchoVPrintf each test echo, since either may be called directly.
void FlaydConsole::EchoPrintf(const char* format, ...) {
    if (!IsEchoOn()) return;
    va_list arguments;
    va_start(arguments, format);
    EchoVPrintf(format, arguments);
    va_end(arguments);
}

void FlaydConsole::EchoVPrintf(const char* format, va_list arguments) {
    if (!IsEchoOn()) return;
    std::vfprintf(stdout, format, arguments);
}

void FlaydConsole::ErrorPrintf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    ErrorVPrintf(format, arguments);
    va_end(arguments);
}

void FlaydConsole::ErrorVPrintf(const char* format, va_list arguments) {
    // stdout is flushed first so that, when both streams reach one terminal, an error appears
    // after the normal output already written.
    std::fflush(stdout);
    std::vfprintf(stderr, format, arguments);
    std::fflush(stderr);
}

// Returns false only when a new, change or merge step or the save fails, with the library's code
// in errorCode. Usage, help and verify return true, even when verify has findings.
bool FlaydConsole::Run() {
    PrintBanner();
    descriptor->ResetToDefaults();
    switch (command) {
        // PrintUsage(2) shows the first line and two more, without the exit code summary.
        case CommandShortUsage: PrintUsage(2); return true;
        case CommandFullUsage: PrintUsage(kAllLines); return true;
        case CommandHelp: ShowHelp(0); return true;
        case CommandNew:
        case CommandChange:
        case CommandMerge: {
            bool done = command == CommandNew      ? CmdNew(nullptr)
                        : command == CommandChange ? CmdChange(nullptr)
                                                   : CmdMerge(nullptr);
            if (!done) return false;
            if (command == CommandMerge) {
                EchoPrintf("Saving merge result to file %s\n", layoutFile);
            } else {
                EchoPrintf("Saving settings to file ... \n");
            }
            if (!descriptor->Save(layoutFile, nullptr, nullptr, nullptr)) {
                errorCode = static_cast<unsigned long>(descriptor->GetErrorCode());
                return false;
            }
            return true;
        }
        case CommandVerify: Verify(); return true;
        default: return true;
    }
}

// Each version number holds two 16-bit parts, so a productVersionMS of 0x00020003 prints as 2.3.
void FlaydConsole::PrintBanner() {
    if (noLogo) return;
    const unsigned productMS = versionInfo ? versionInfo->productVersionMS : 0;
    const unsigned fileMS = versionInfo ? versionInfo->fileVersionMS : 0;
    const unsigned fileLS = versionInfo ? versionInfo->fileVersionLS : 0;
    std::printf("\n%s, %s %d.%0d\n", VersionString("ProductName"), VersionString("SpecialBuild"),
                static_cast<int>(productMS >> 16), static_cast<int>(productMS & 0xFFFF));
    std::printf("%s, Version %d.%0d.%0d.%0d\n", VersionString("FileDescription"), static_cast<int>(fileMS >> 16),
                static_cast<int>(fileMS & 0xFFFF), static_cast<int>(fileLS >> 16), static_cast<int>(fileLS & 0xFFFF));
    std::printf("%s\n\n", VersionString("LegalCopyright"));
}

// The first line is printed outside the count. Each later line is counted: at lineLimit the
// listing ends without the summary, and when a page is full it waits for a key. With 40 terminal
// rows the page is 38 lines, so the prompt appears after the first line and 38 more.
void FlaydConsole::PrintUsage(unsigned lineLimit) {
    // Only a terminal is paged; redirected output gets the whole text.
    unsigned pageHeight = kAllLines;
    if (auto size = platform::terminalSize(1); size && size->rows > 2)
        pageHeight = static_cast<unsigned>(size->rows - 2);

    const std::string_view text = UsageText();
    std::size_t start = 0;
    std::size_t end = text.find('\n');
    std::printf("%.*s\n", static_cast<int>((end == std::string_view::npos ? text.size() : end) - start), text.data());
    unsigned counter = 0;
    while (end != std::string_view::npos) {
        start = end + 1;
        end = text.find('\n', start);
        const std::string_view line = text.substr(start, (end == std::string_view::npos ? text.size() : end) - start);
        if (counter == lineLimit) return;
        if (counter == pageHeight) {
            std::printf("Press a key ...");
            std::fflush(stdout);
            const int key = platform::readKeyNoEcho();
            // Blanks out the 15-character prompt and returns to the line start.
            std::printf("\r%15s\r", "");
            // Key code 3 (Ctrl-C) ends the listing without the summary.
            if (key == 3) return;
            counter = 0;
        }
        ++counter;
        std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
    }
    std::printf("\nExit code summary:");
    ReportError(200, nullptr, true);
    // The summary lists 200, 202 to 211 and 250 to 253; 201 is not listed.
    for (unsigned long code = 202; code <= 211; ++code) ReportError(code, nullptr, true);
    for (unsigned long code = 250; code <= 253; ++code) ReportError(code, nullptr, true);
    std::printf("\n\n");
    std::fflush(stdout);
}

// A null programName prints no name. The summary form prints the code and its text; the error form
// adds errorText for 207, 208 and 210 and the DVD root for 253.
void FlaydConsole::ReportError(unsigned long code, const char* programName, bool summary) {
    if (programName != nullptr) {
        std::printf("\n%s: ", programName);
    } else {
        std::printf("\n");
    }
    if (summary) std::printf("    %d:  ", static_cast<int>(code));
    std::printf("%s", CmdErrorText(code));
    if (!summary) {
        if (code == 207 || code == 208 || code == 210) {
            std::printf(": %s", errorText ? errorText : "");
        } else if (code == 253 && descriptor != nullptr) {
            std::printf(": %s", descriptor->GetDvdRoot());
        }
    }
    std::printf("\n");
    std::fflush(stdout);
}

void FlaydConsole::ShowHelp(unsigned long /*contextId*/) {
    // The contents page; a machine without a viewer shows nothing, which is no failure.
    platform::ignoreStatus(platform::openHelpDocument(platform::helpDocumentPath("Flayd.html")));
}

// Prints one line per finding in the library's texts. A load failure or a bad DVD root ends the
// report early; game app bits 2 and 4 and each failing user file are all listed. The success text
// appears only when no check and no load message found anything.
void FlaydConsole::Verify() {
    DvdFileLayoutDescriptor* d = descriptor;
    std::printf("\nVerifying ...\n\n");
    // A line of the file that the load refuses is a finding: the report gives it in the load's
    // words.
    int refusedLines = 0;
    if (!d->Load(layoutFile, false, ReportRefusedLine, nullptr, &refusedLines)) {
        std::printf(d->GetErrorText(32, true), d->GetFileRevision());
        std::printf("\n");
        return;
    }
    if (d->CheckDvdRoot() & 8) {
        std::printf(d->GetErrorText(8, true), d->GetDvdRoot());
        std::printf("\n");
        return;
    }
    int status = d->CheckGameApp(nullptr);
    if (status & 2) {
        std::printf(d->GetErrorText(2, true), d->GetGameApp());
        std::printf("\n");
    }
    if (status & 4) {
        std::printf(d->GetErrorText(4, true), d->GetGameApp());
        std::printf("\n");
    }
    for (int i = 0; i < d->GetUserFileCount(); ++i) {
        if (d->CheckUserFile(i, 0) != 0) {
            // Bit 16 marks a user-file finding, so the success text is not printed.
            status |= 16;
            const char* path = nullptr;
            d->GetUserFile(i, &path, nullptr, nullptr, nullptr, nullptr);
            std::printf(d->GetErrorText(16, true), path);
            std::printf("\n");
        }
    }
    if (status == 0 && refusedLines == 0) {
        std::printf("%s", d->GetErrorText(0, false));
        std::printf("\n");
    }
    std::fflush(stdout);
}

// True only when standard input and output are both terminals and the process leads its session.
bool OwnsItsTerminal() { return platform::isTerminal(0) && platform::isTerminal(1) && platform::isSessionLeader(); }

}  // namespace flayd
