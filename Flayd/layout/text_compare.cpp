/*
 * Compares and folds byte strings with only ASCII letters case-folded (FoldCase), so "Abc" and
 * "aBC" compare equal.
 */
#include "Flayd/layout/text_compare.h"

int CompareIgnoringCase(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(FoldCase(a[i]));
        const auto cb = static_cast<unsigned char>(FoldCase(b[i]));
        // Unsigned bytes, so a byte above 127 sorts after 'z'.
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    // With an equal common part the shorter sorts first: "ab" against "abc" gives -1.
    return a.size() < b.size() ? -1 : 1;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    // The size test first skips the scan when the lengths differ.
    return a.size() == b.size() && CompareIgnoringCase(a, b) == 0;
}

std::string FoldedCopy(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = FoldCase(c);
    return out;
}
