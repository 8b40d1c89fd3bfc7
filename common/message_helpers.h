#pragma once

// Formatted messages for a message box, the debugger output, standard output and standard error.
// Each call formats (printf rules) into one 1024-byte buffer of its own; a text longer than 1023
// characters is cut at 1023 characters. Nothing is written past the buffer.

#include <cstdarg>
#include <functional>

constexpr int kMessageBufferSize = 1024;

// Where message-box output goes. A console program has no window system, so the default sink
// writes "caption: text" to standard error and answers 1 (the OK button). GUI programs bind the
// sink to the UI layer's message box at start-up. owner is the UI layer's window (or null), type the
// message-box style bits, the result the id of the button that ended the box.
using MessageBoxSink = std::function<int(void* owner, const char* text, const char* caption, unsigned type)>;

// Installs sink; an empty function restores the default sink. Returns the sink in place before.
MessageBoxSink SetMessageBoxSink(MessageBoxSink sink);

// Shows text through the current sink and returns the sink's answer.
int ShowMessageBoxText(void* owner, const char* text, const char* caption, unsigned type);

// Formats the message and shows it through the message-box sink; the button is not returned.
void MessageBoxPrintf(void* owner, const char* caption, unsigned type, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Debugger output. Linux has no debug-string channel, so the text goes to standard error, which a
// debugger attached to the process shows as well.
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats and writes the text unchanged to standard output / standard error.
void PrintfStdout(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintfStderr(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats into buffer of kMessageBufferSize bytes, cutting at 1023 characters; returns the length
// of the text stored. An encoding failure stores an empty text.
int FormatMessageText(char (&buffer)[kMessageBufferSize], const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));
