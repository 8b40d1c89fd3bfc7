#pragma once

// The bottom layer of the layout command engine: collects the program's arguments, expands at most
// one argument file ("@file", called command file in the user-facing texts), takes the -nologo and
// -echo switches out and keeps the rest in order. Failures are thrown as unsigned long codes.

#include "common/virtual_array.h"

#include <cstdio>
#include <string>

// The engine's failure codes; 250 to 253 are the layout library's codes, passed on unchanged.
enum CmdError : unsigned long {
    CmdErrorBreak = 200,
    CmdErrorNoArgument = 201,
    CmdErrorCannotLoadLibrary = 202,
    CmdErrorCannotCreateTmpFile = 203,
    CmdErrorInvalidOption = 204,
    CmdErrorInvalidSubOption = 205,
    CmdErrorInvalidParameter = 206,
    CmdErrorInvalidCommandFile = 207,
    CmdErrorInvalidFileName = 208,
    CmdErrorMissingFileName = 209,
    CmdErrorInvalidArgument = 210,
    CmdErrorTwoCommandFiles = 211,
};

namespace flayd {

// The text of a code as the error report prints it ("Unknown error" for an unknown code).
const char* CmdErrorText(unsigned long code);

}  // namespace flayd

class CmdLnArg {
public:
    CmdLnArg(int position, const char* text);
    ~CmdLnArg();
    CmdLnArg(const CmdLnArg&) = delete;
    CmdLnArg& operator=(const CmdLnArg&) = delete;

    const char* GetText() const { return text; }
    int GetPosition() const { return position; }
    void SetUsed(bool value) { used = value; }
    bool IsUsed() const { return used; }

private:
    int position;
    char* text;
    bool used = false;
};

class CmdLnArgList : public VirtualArray {
public:
    ~CmdLnArgList() override;
    void Add(int position, const char* text);
    CmdLnArg* GetAt(int index) const { return static_cast<CmdLnArg*>(VirtualArray::GetAt(index)); }
    void RemoveAt(int index);
    void RemoveAll();
    unsigned GetCount() const { return static_cast<unsigned>(VirtualArray::GetCount()); }
};

namespace flayd {

// The argument-file tokenizer. Token kinds: 0 end of file, 1 an argument, 2 a blank between words,
// 3 a quoted string that gave no argument. Its state belongs to one file.
class ArgumentFileTokenizer {
public:
    explicit ArgumentFileTokenizer(std::string text) : input(std::move(text)) {}
    // The next token; for kind 1 `text` receives a new string (CopyString) that the caller frees.
    int Next(char** text);

private:
    std::string input;
    std::size_t pos = 0;
    std::string accumulated;
    bool inString = false;
    bool quoteOwed = false;
};

}  // namespace flayd

class CmdLineParser {
public:
    CmdLineParser(int count, char** values);
    virtual ~CmdLineParser();
    CmdLineParser(const CmdLineParser&) = delete;
    CmdLineParser& operator=(const CmdLineParser&) = delete;

    virtual void Parse();

    [[noreturn]] void Fail(unsigned long code);
    bool IsEchoOn() const { return echo; }
    bool AddArgument(int position, const char* text);
    unsigned GetArgumentCount() const { return args.GetCount(); }
    const char* GetArgument(int index) const;
    void RemoveArgument(int index);
    void SetErrorArgument(int index);
    void SetErrorText(const char* text);

    unsigned long GetErrorCode() const { return errorCode; }
    const char* GetErrorText() const { return errorText; }
    int GetCommand() const { return command; }
    const char* GetLayoutFile() const { return layoutFile; }
    const char* GetSecondFile() const { return secondFile; }
    int GetSubOptions() const { return subOptions; }
    bool IsNoLogo() const { return noLogo; }

protected:
    int argc;
    char** argv;
    unsigned long errorCode = 0;
    CmdLnArgList args;
    char* errorText = nullptr;
    int command = 0;
    char* layoutFile = nullptr;
    int subOptions = 0;
    char* secondFile = nullptr;
    bool noLogo = false;
    bool echo = false;
    // False in the graphical editor's build: -nologo and -echo are then ordinary arguments.
    bool switchesRecognised = true;
};
