/*
 * Holds the builder's shared state as function-local statics, so every caller of Settings,
 * Alignments or SystemFiles gets one object per process.
 */
#include "imagebuild/Imgforge/build_settings.h"

namespace imagebuild {

void AlignmentTable::Add(const std::string& extension, uint32_t alignment) {
    // entries_.size() before the append is the new entry's index; a repeated extension overwrites
    // the earlier index, while both entries stay in Entries.
    latest_[extension] = entries_.size();
    entries_.emplace_back(extension, alignment);
}

const uint32_t* AlignmentTable::Find(std::string_view extension) const {
    auto it = latest_.find(extension);
    return it == latest_.end() ? nullptr : &entries_[it->second].second;
}

BuildSettings& Settings() {
    static BuildSettings settings;
    return settings;
}

AlignmentTable& Alignments() {
    static AlignmentTable table;
    return table;
}

DiscFileList& SystemFiles() {
    static DiscFileList list;
    return list;
}

}  // namespace imagebuild
