/*
 * Formats printf-style text into fixed 1024-byte stack buffers and routes it either to a
 * replaceable message-box sink or straight to standard output or standard error. The sink is one
 * function object for the process, guarded by a mutex. SetMessageBoxSink swaps it, and
 * ShowMessageBoxText copies it under the lock, then calls the copy outside it.
 */
#include "common/message_helpers.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

int WriteToStderr(void*, const char* text, const char* caption, unsigned) {
    const std::size_t length = std::strlen(text);
    // Adds a newline only when the text lacks one, so "done\n" and "done" both print as one line.
    const bool endsLine = length > 0 && text[length - 1] == '\n';
    if (caption != nullptr && caption[0] != '\0') {
        std::fprintf(stderr, "%s: %s%s", caption, text, endsLine ? "" : "\n");
    } else {
        std::fprintf(stderr, "%s%s", text, endsLine ? "" : "\n");
    }
    std::fflush(stderr);
    return 1;
}

std::mutex g_sinkLock;

MessageBoxSink& CurrentSink() {
    // A function-local static, so the default sink exists before first use whatever order static
    // objects start in.
    static MessageBoxSink sink = WriteToStderr;
    return sink;
}

// Formats into a buffer of its own and writes the text unchanged to stream.
void PrintTo(std::FILE* stream, const char* format, va_list args) __attribute__((format(printf, 2, 0)));
void PrintTo(std::FILE* stream, const char* format, va_list args) {
    char text[kMessageBufferSize];
    const int length = FormatMessageText(text, format, args);
    std::fwrite(text, 1, static_cast<std::size_t>(length), stream);
    std::fflush(stream);
}

}  // namespace

int FormatMessageText(char (&buffer)[kMessageBufferSize], const char* format, va_list args) {
    if (format == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    const int wanted = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (wanted < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // vsnprintf reports the length it wanted; for example, a wanted length of 1500 stores 1023
    // characters and returns 1023.
    return wanted < kMessageBufferSize ? wanted : kMessageBufferSize - 1;
}

MessageBoxSink SetMessageBoxSink(MessageBoxSink sink) {
    std::lock_guard<std::mutex> guard(g_sinkLock);
    MessageBoxSink previous = std::move(CurrentSink());
    CurrentSink() = sink ? std::move(sink) : MessageBoxSink(WriteToStderr);
    return previous;
}

int ShowMessageBoxText(void* owner, const char* text, const char* caption, unsigned type) {
    MessageBoxSink sink;
    {
        std::lock_guard<std::mutex> guard(g_sinkLock);
        // Copied under the lock and called after it is released, so a sink that itself calls
        // SetMessageBoxSink does not block on the non-recursive g_sinkLock.
        sink = CurrentSink();
    }
    return sink(owner, text != nullptr ? text : "", caption, type);
}

void MessageBoxPrintf(void* owner, const char* caption, unsigned type, const char* format, ...) {
    char text[kMessageBufferSize];
    va_list args;
    va_start(args, format);
    FormatMessageText(text, format, args);
    va_end(args);
    ShowMessageBoxText(owner, text, caption, type);
}

void DebugPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintTo(stderr, format, args);
    va_end(args);
}

void PrintfStdout(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintTo(stdout, format, args);
    va_end(args);
}

void PrintfStderr(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintTo(stderr, format, args);
    va_end(args);
}
