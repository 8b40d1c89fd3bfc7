/*
 * Collects the program's arguments into an ordered list that owns copies of them. Each plain
 * argument is kept as given, and one "@name" argument is replaced by the words its file holds, cut
 * apart by ArgumentFileTokenizer. AddArgument takes the -nologo and -echo switches out, unless
 * switchesRecognised is false, and numbers only the arguments it keeps. Failures go through Fail,
 * which stores the code in errorCode and throws it; the no-argument case is only stored. The
 * parser frees the error text and the two file names that derived classes fill in.
 */
#include "Flayd/console/cmd_line_parser.h"

#include "common/string_helpers.h"
#include "platform/base/read_file.h"
#include "platform/text/ascii.h"

#include <cstring>
#include <iterator>

namespace {

// The longest argument file read; more is not an argument file of this program. Room for 100,000
// list words of the longest user-file path.
constexpr std::size_t kMaxArgumentFileSize = 32u << 20;

// Tab counts as a line end as well as CR and LF, so a run of any of them drops the text gathered
// so far.
bool IsLineChar(char c) { return c == '\t' || c == '\r' || c == '\n'; }
// A word is a maximal run of anything but blank, double quote and the line characters.
bool IsWordChar(char c) { return c != ' ' && c != '"' && !IsLineChar(c); }

}  // namespace

namespace flayd {

// Maps the engine's codes and the layout library's codes to the report texts. Any code not in the
// switch, 201 among them, gives "Unknown error".
const char* CmdErrorText(unsigned long code) {
    switch (code) {
        case 200: return "User press Ctrl-break or Ctrl-C";
        case 202: return "Cannot load VXQ.DLL";
        case 203: return "Cannot create tmp file";
        case 204: return "Invalid option";
        case 205: return "Invalid sub-option";
        case 206: return "Invalid parameter";
        case 207: return "Invalid command file";
        case 208: return "Invalid file name";
        case 209: return "Missing file name";
        case 210: return "Invalid argument";
        case 211: return "Cannot specify more than one Command File";
        case 250: return "Cannot open file";
        case 251: return "Cannot save file";
        case 252: return "Invalid VXQ Revision number";
        case 253: return "Invalid DVD Root path";
        default: return "Unknown error";
    }
}

}  // namespace flayd

// Owns a private StrDup copy of the text, so the caller may free its own string at once, as Parse
// does with each token. position is the argument's index among the kept arguments.
CmdLnArg::CmdLnArg(int argPosition, const char* argText) : position(argPosition), text(StrDup(argText)) {}

CmdLnArg::~CmdLnArg() { FreeString(text); }

// The list owns its CmdLnArg objects, so destruction deletes each one through RemoveAll.
CmdLnArgList::~CmdLnArgList() { RemoveAll(); }

void CmdLnArgList::Add(int position, const char* text) { VirtualArray::Add(new CmdLnArg(position, text)); }

// Takes the pointer before removing its slot, since the index no longer names it afterwards, then
// deletes the argument and its text. A pointer from an earlier GetText on it is then dangling.
void CmdLnArgList::RemoveAt(int index) {
    CmdLnArg* arg = GetAt(index);
    VirtualArray::RemoveAt(index);
    delete arg;
}

void CmdLnArgList::RemoveAll() {
    // Walks from the last index down so that each removal leaves the lower indices in place.
    for (int i = static_cast<int>(GetCount()) - 1; i >= 0; --i) RemoveAt(i);
}

namespace flayd {

// Returns 1 with a new string in *text, 2 for a blank outside quotes, 3 when a quote closes a
// string that no word ended, and 0 once the input is used up. inString and quoteOwed carry over
// between calls, so one tokenizer must read its file from start to end. Example: ab "c d" gives 1
// "ab", then 2, then 1 "c d" with the quotes stripped, then 0 after the owed closing quote is
// taken.
int ArgumentFileTokenizer::Next(char** text) {
    *text = nullptr;
    const std::size_t size = input.size();
    while (pos < size) {
        const char c = input[pos];
        // A run of line characters only discards what was gathered. It produces no token and
        // leaves inString as it was.
        if (IsLineChar(c)) {
            while (pos < size && IsLineChar(input[pos])) ++pos;
            accumulated.clear();
            continue;
        }
        // Outside quotes a blank is reported as kind 2, since a word is returned as soon as it
        // ends. Inside quotes the blank becomes part of the argument.
        if (c == ' ') {
            ++pos;
            if (inString) {
                accumulated += ' ';
                continue;
            }
            accumulated.clear();
            return 2;
        }
        // A quote that the word step already accounted for (quoteOwed) is only appended. It does
        // not open or close a string.
        if (c == '"') {
            ++pos;
            if (quoteOwed) {
                quoteOwed = false;
                accumulated += '"';
            } else if (inString) {
                inString = false;
                accumulated.clear();
                return 3;
            } else {
                inString = true;
                accumulated += '"';
            }
            continue;
        }
        std::size_t end = pos;
        while (end < size && IsWordChar(input[end])) ++end;
        const std::string_view word(input.data() + pos, end - pos);
        pos = end;
        // The comparison is exact and case-sensitive, so Return or returns stays an argument.
        if (word == "return" && (end == size || !IsWordChar(input[end]))) {
            accumulated.clear();  // skipped like a line end
            continue;
        }
        accumulated.append(word);
        const bool atEnd = end == size;
        const char next = atEnd ? '\0' : input[end];
        // Outside quotes, a word directly followed by a quote opens a string that keeps the word.
        // For x"y z" the quote is owed, and the argument becomes xy z.
        if (!inString) {
            if (!atEnd && next == '"') {
                inString = true;
                quoteOwed = true;
                continue;
            }
        } else {
            // Inside quotes a word ends the argument only when a quote or a line feed follows. At
            // a blank the loop keeps gathering, and an unterminated string at the end of input
            // gives no argument.
            if (atEnd || (next != '"' && next != '\n')) continue;
            inString = false;
            quoteOwed = true;
            // The gathered text holds the opening quote, and possibly an owed one, so every quote
            // is removed before the argument is returned.
            std::string cleaned;
            for (char ch : accumulated) {
                if (ch != '"') cleaned += ch;
            }
            accumulated.swap(cleaned);
        }
        *text = CopyString(accumulated.c_str());
        accumulated.clear();
        return 1;
    }
    accumulated.clear();
    return 0;
}

}  // namespace flayd

CmdLineParser::CmdLineParser(int count, char** values) : argc(count), argv(values) {}

// layoutFile and secondFile are set only by derived classes, but they are freed here together with
// errorText.
CmdLineParser::~CmdLineParser() {
    FreeString(layoutFile);
    FreeString(secondFile);
    FreeString(errorText);
}

// The code is stored before the throw so a handler catching it can also read GetErrorCode. Because
// of [[noreturn]], callers need no return after the call.
void CmdLineParser::Fail(unsigned long code) {
    errorCode = code;
    throw code;
}

// Returns false when the argument was a recognised switch and was not kept, so Parse leaves its
// position counter unchanged and positions stay consecutive. Matching ignores case: -NoLogo and
// --E both count.
bool CmdLineParser::AddArgument(int position, const char* text) {
    if (!switchesRecognised) {
        args.Add(position, text);
        return true;
    }
    for (const char* name : {"-nologo", "--nologo", "-no", "--no"}) {
        if (platform::ascii::equalIgnoringCase(text, name)) {
            noLogo = true;
            return false;
        }
    }
    for (const char* name : {"-echo", "--echo", "-e", "--e"}) {
        if (platform::ascii::equalIgnoringCase(text, name)) {
            echo = true;
            return false;
        }
    }
    args.Add(position, text);
    return true;
}

// Out-of-range indices give null rather than failing, and LookupOption treats null as no option.
const char* CmdLineParser::GetArgument(int index) const {
    if (index < 0 || static_cast<unsigned>(index) >= args.GetCount()) return nullptr;
    return args.GetAt(index)->GetText();
}

void CmdLineParser::RemoveArgument(int index) {
    if (index < 0 || static_cast<unsigned>(index) >= args.GetCount()) return;
    args.RemoveAt(index);
}

// Copies the argument's text into errorText before the caller removes the argument, since removal
// frees that text.
void CmdLineParser::SetErrorArgument(int index) {
    if (index < 0 || static_cast<unsigned>(index) >= args.GetCount()) return;
    SetErrorText(args.GetAt(index)->GetText());
}

// The copy is made before the old text is freed, so passing the current error text itself is
// allowed.
void CmdLineParser::SetErrorText(const char* text) {
    char* copy = StrDup(text);
    FreeString(errorText);
    errorText = copy;
}

// An empty argv is only marked with CmdErrorNoArgument and not thrown, so a derived Parse can
// still show usage. The same mark is set when every argument was a switch or the file held no
// words.
void CmdLineParser::Parse() {
    if (argc == 0) {
        errorCode = CmdErrorNoArgument;
        return;
    }
    int position = 0;
    // Only one "@" file is allowed per run. A second one fails with 211 and its name as error
    // text, even if the first file held no arguments.
    bool fileRead = false;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '@') {
            if (AddArgument(position, arg)) ++position;
            continue;
        }
        const char* name = arg + 1;
        if (fileRead) {
            SetErrorText(name);
            Fail(CmdErrorTwoCommandFiles);
        }
        // Anything but a regular file (a directory, a pipe), a read error and a file over the
        // limit are no argument file.
        platform::Result<std::string> text = platform::readWholeFile(name, kMaxArgumentFileSize);
        if (!text) {
            SetErrorText(name);
            Fail(CmdErrorInvalidCommandFile);
        }
        fileRead = true;
        // Arguments from the file take the place of the "@" argument in order and continue the
        // same position count. Kinds 2 and 3 carry nothing and are skipped.
        flayd::ArgumentFileTokenizer tokenizer(std::move(*text));
        for (;;) {
            char* token = nullptr;
            const int kind = tokenizer.Next(&token);
            if (kind == 0) break;
            if (kind == 1) {
                if (AddArgument(position, token)) ++position;
                FreeString(token);
            }
        }
    }
    if (args.GetCount() == 0) errorCode = CmdErrorNoArgument;
}
