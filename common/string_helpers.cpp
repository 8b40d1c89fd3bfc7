/*
 * Heap string copies sized to the text plus its terminator, released with delete[], and an
 * in-place filter that compacts a string.
 */
#include "common/string_helpers.h"

#include <cstring>

char* StrDup(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    const std::size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

char* CopyString(const char* text) { return StrDup(text); }

void FreeString(char* text) { delete[] text; }

char* RemoveChar(char* text, char c) {
    if (text == nullptr) {
        return nullptr;
    }
    char* out = text;
    // out trails in, so each kept character moves left over the removed ones; "a-b-c" with '-'
    // gives "abc".
    for (const char* in = text; *in != '\0'; ++in) {
        if (*in != c) {
            *out++ = *in;
        }
    }
    *out = '\0';
    return text;
}
