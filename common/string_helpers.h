#pragma once

// String copies made with the array form of new, and an in-place character remover.

// A copy of text (array new; free with FreeString or delete[]); null gives null.
char* StrDup(const char* text);
// The same as StrDup; kept as its own name for the argument-file tokenizer and the alignment-entry
// parser, which call this one.
char* CopyString(const char* text);
// Frees a string made by StrDup or CopyString; null is allowed.
void FreeString(char* text);
// Removes every occurrence of c from text in place and returns text.
char* RemoveChar(char* text, char c);
