// The editor's recent-file list: up to four paths, the newest first, kept in the profile section
// "Recent File List" as File1 to File4, and shown in the File menu in place of its "Recent File"
// item (commands 57616 + n).
#pragma once

#include <string>
#include <vector>

#include "platform/ui/command_target.h"

namespace platform::ui {
class Profile;
}

class RecentFileList {
public:
    static constexpr const char* kSection = "Recent File List";
    static constexpr const char* kEntryFormat = "File%d";

    explicit RecentFileList(int size);

    // Reads the entries from the profile (empty values end the list).
    void ReadList(const platform::ui::Profile& profile);
    // Writes every entry (an empty value for each unused one).
    void WriteList(platform::ui::Profile& profile) const;

    // Puts path at the top; an entry equal to it moves there instead of being added twice; the
    // oldest drops off a full list.
    void Add(const std::string& path);
    // Removes entry n (nothing outside the list).
    void Remove(int n);
    int GetSize() const { return size_; }
    int GetCount() const { return static_cast<int>(entries_.size()); }
    const std::string& operator[](int n) const { return entries_[static_cast<std::size_t>(n)]; }

    // The menu text of entry n: "&<n+1> " and the path (shortened when long, "&" doubled).
    static std::string MenuText(int n, const std::string& path);
    // Update handler of the entries' menu items: entry n shows and is enabled when it exists; with
    // an empty list the first item shows "Recent File", disabled; the other items are hidden.
    void UpdateMenu(platform::ui::CommandUi& ui, int firstId) const;

private:
    int size_;
    std::vector<std::string> entries_;
};
