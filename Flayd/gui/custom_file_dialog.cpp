/*
 * Fits the rooted chooser to the kit's filter syntax and gives back the chosen path and its bare
 * name; the filter is parsed once, in the constructor.
 */
#include "Flayd/gui/custom_file_dialog.h"

#include "platform/drives/path_convert.h"

namespace {

constexpr const char* kRootLabel = "DVD Root:";
constexpr const char* kTitle = "Open";

}  // namespace

CustomFileDialog::CustomFileDialog(const char* rootPath, const char* filter, QWidget* parent)
    : RootedFileDialog(Mode::Files, kTitle, rootPath ? rootPath : "", parent, kRootLabel),
      dvdRoot(rootPath ? rootPath : "") {
    setFilters(ParseFilter(filter));
}

// Empty when the chooser produced no path.
std::string CustomFileDialog::GetPathName() const { return chosenPath().value_or(std::string()); }

std::string CustomFileDialog::GetFileName() const { return std::string(platform::pathFileNamePart(GetPathName())); }

std::vector<std::pair<std::string, std::string>> CustomFileDialog::ParseFilter(const char* filter) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!filter) return pairs;
    const std::string text(filter);
    std::size_t start = 0;
    // Each pass reads one "description|patterns|" and moves past its second bar. A bar where a
    // description should start ends the list, so "All Files (*.*)|*.*||" yields one pair and stops
    // at the final bar.
    while (start < text.size() && text[start] != '|') {
        const std::size_t bar = text.find('|', start);
        if (bar == std::string::npos) break;
        const std::size_t end = text.find('|', bar + 1);
        if (end == std::string::npos) break;
        pairs.emplace_back(text.substr(start, bar - start), text.substr(bar + 1, end - bar - 1));
        start = end + 1;
    }
    return pairs;
}
