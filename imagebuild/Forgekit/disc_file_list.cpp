#include "imagebuild/Forgekit/disc_file.h"

#include <memory>

#include "imagebuild/Forgekit/record_heap.h"

DiscFileList DvdFiles;

DiscFileList::DiscFileList() : first(nullptr), last(nullptr), count(0) {}

DiscFileList::~DiscFileList() { Clear(); }

DiscFileList& DiscFileList::operator=(const DiscFileList& other) {
    if (this == &other) return *this;
    first = other.first;
    last = other.last;
    count = other.count;
    return *this;
}

bool DiscFileList::Add(DiscFile* entry) {
    if (!first) {
        first = entry;
        last = entry;
    } else {
        last->next = entry;
        entry->prev = last;
        last = entry;
    }
    ++count;
    return true;
}

void DiscFileList::Clear() {
    // The records and their names go back to their blocks a block at a time.
    forgekit::ReleaseBatch batch;
    DiscFile* entry = first;
    while (entry) {
        DiscFile* following = entry->next;
        // The list's own entry, handed to an owner that deletes it (through DiscFile's destroying
        // delete, which releases the whole record, a larger one too).
        std::unique_ptr<DiscFile>{entry}.reset();
        --count;
        entry = following;
    }
    first = nullptr;
    last = nullptr;
}

int DiscFileList::GetCount() { return count; }

DiscFileIterator::DiscFileIterator(DiscFileList& walked) : list(walked), current(nullptr), done(false) { First(); }

void DiscFileIterator::First() {
    current = list.first;
    if (!current) done = true;
}

void DiscFileIterator::Last() {
    current = list.last;
    if (!current) done = true;
}

void DiscFileIterator::Next() {
    current = current->next;
    if (!current) done = true;
}

void DiscFileIterator::Prev() {
    current = current->prev;
    if (!current) done = true;
}

bool DiscFileIterator::IsDone() { return done; }
DiscFile* DiscFileIterator::CurrentItem() { return current; }
