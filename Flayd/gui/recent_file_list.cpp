/*
 * Keeps the recent paths in a vector, newest at index 0, with at most size_ entries. ReadList and
 * WriteList move the list to and from the profile keys File1 to FileN. Add and Remove change the
 * list, and MenuText and UpdateMenu turn entry n into the text and state of command firstId + n.
 */
#include "Flayd/gui/recent_file_list.h"

#include <QAction>

#include <algorithm>
#include <cstdio>

#include "platform/ui/profile.h"
#include "platform/ui/text_metrics.h"

namespace {

// Longer paths show their first and last parts.
constexpr std::size_t kMenuPathLength = 60;

std::string entryName(int n) {
    char name[16];
    // Entries count from 0 while keys count from 1, so entry 0 is File1.
    std::snprintf(name, sizeof name, RecentFileList::kEntryFormat, n + 1);
    return name;
}

}  // namespace

RecentFileList::RecentFileList(int size) : size_(size) {}

void RecentFileList::ReadList(const platform::ui::Profile& profile) {
    entries_.clear();
    for (int n = 0; n < size_; ++n) {
        std::string path = profile.readString(kSection, entryName(n), "");
        // Reading stops at the first empty value. File1 set, File2 empty and File3 set gives one
        // entry.
        if (path.empty()) break;
        entries_.push_back(std::move(path));
    }
}

void RecentFileList::WriteList(platform::ui::Profile& profile) const {
    // Unused slots get an empty value, so paths left from a longer earlier list are cleared.
    for (int n = 0; n < size_; ++n) profile.writeString(kSection, entryName(n), n < GetCount() ? (*this)[n] : "");
}

void RecentFileList::Add(const std::string& path) {
    if (path.empty() || size_ <= 0) return;
    // Every equal entry is removed before the path goes on top. For [a,b,c,d] with size 4, Add(c)
    // gives [c,a,b,d], and Add(e) gives [e,a,b,c,d], which is trimmed to [e,a,b,c].
    entries_.erase(std::remove(entries_.begin(), entries_.end(), path), entries_.end());
    entries_.insert(entries_.begin(), path);
    if (GetCount() > size_) entries_.resize(static_cast<std::size_t>(size_));
}

void RecentFileList::Remove(int n) {
    if (n < 0 || n >= GetCount()) return;
    entries_.erase(entries_.begin() + n);
}

std::string RecentFileList::MenuText(int n, const std::string& path) {
    std::string shown = path;
    // A long path keeps the part up to its second slash (when that comes within 30 characters) and
    // its last "/name". "/home/u/.../file.txt" becomes "/home/.../file.txt"; a path with no slash
    // becomes "/..." followed by the whole path.
    if (shown.size() > kMenuPathLength) {
        const std::size_t slash = shown.find_last_of('/');
        const std::string last = slash == std::string::npos ? shown : shown.substr(slash);
        const std::size_t first = shown.find('/', 1);
        const std::string head =
            first == std::string::npos || first >= kMenuPathLength / 2 ? std::string() : shown.substr(0, first);
        shown = head + "/..." + last;
    }
    std::string text = "&" + std::to_string(n + 1) + " ";
    for (char c : shown) {
        text += c;
        // Doubling "&" makes it show literally instead of marking a menu mnemonic.
        if (c == '&') text += '&';
    }
    return text;
}

void RecentFileList::UpdateMenu(platform::ui::CommandUi& ui, int firstId) const {
    const int n = ui.id() - firstId;
    QAction* action = ui.action();
    if (n < GetCount()) {
        ui.setText(platform::ui::fromKitText(MenuText(n, (*this)[n]).c_str()));
        ui.enable(true);
        if (action) action->setVisible(true);
    } else if (n == 0) {
        ui.setText(QStringLiteral("Recent File"));
        ui.enable(false);
        if (action) action->setVisible(true);
    } else {
        ui.enable(false);
        if (action) action->setVisible(false);
    }
}
