#pragma once

// The texts that the records of the layout lists own: copies made by StrDup (array new), which go
// with their holder.

#include "common/string_helpers.h"

#include <memory>

namespace vxq {

using OwnedText = std::unique_ptr<char[]>;

// A copy of text that its holder owns; null gives null.
inline OwnedText CopyText(const char* text) { return OwnedText(StrDup(text)); }

}  // namespace vxq
