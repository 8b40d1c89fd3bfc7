/*
 * Background threads list the directories of a tree ahead of a walk that asks for each one with
 * take. Every listing that queues work goes through list, whether a worker or the walk makes it,
 * and list queues each real subdirectory it finds. The queue, the items, the count of entries held
 * ahead and the stop flag are all kept under mutex_. Each item moves from Queued to Listing to
 * Done to Taken, or straight from Queued to Taken when the walk gets there first. Threads start
 * lazily in list, not in the constructor.
 */
#include "platform/drives/directory_prefetch.h"

#include <algorithm>
#include <system_error>

namespace platform {

// With threads 0, hardware_concurrency is clamped to 1..kMaxThreads, which also covers its
// returning 0; 16 cores give 8 threads.
DirectoryPrefetch::DirectoryPrefetch(const std::string& start, unsigned threads, std::size_t aheadLimit)
    : threadCount_(threads != 0 ? threads : std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads)),
      aheadLimit_(aheadLimit) {
    // The start is queued with no identity and no thread exists yet, so the walk's first take
    // finds it Queued and lists it itself, which queues its subdirectories and starts the threads.
    queue_.push_back(start);
    items_.emplace(start, Item{});
    threads_.reserve(threadCount_);
}

DirectoryPrefetch::~DirectoryPrefetch() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so that a worker's wait predicate cannot miss it.
        stopping_ = true;
    }
    queued_.notify_all();
    // threads_ is read here without the lock: list adds no thread once stopping_ is set, so the
    // vector no longer changes, and a worker busy listing returns at its next wait.
    for (std::thread& thread : threads_) thread.join();
}

Result<std::vector<DirectoryEntry>> DirectoryPrefetch::list(const std::string& path,
                                                            const std::optional<FileIdentity>& identity) {
    // A failed listing queues nothing and starts no thread.
    Result<std::vector<DirectoryEntry>> listing =
        listDirectory(path, ListingDetail::Sizes, identity ? &*identity : nullptr);
    if (!listing) return listing;
    std::size_t added = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (const DirectoryEntry& entry : *listing) {
            // kind is taken after following links, so the symbolicLink test is what keeps a link
            // to a directory out.
            if (entry.kind != DirectoryEntryKind::Directory || entry.symbolicLink) continue;
            std::string child = path + '/' + entry.name;
            // Only a path not met before is queued, so each path is listed at most once by the
            // threads; the identity kept is what the parent showed, which the later listing must
            // match.
            if (const auto [item, fresh] = items_.try_emplace(child); fresh) {
                item->second.identity = entry.identity;
                queue_.push_back(std::move(child));
                ++added;
            }
        }
        // A thread for each directory queued so far, up to the number asked for: a scan of a
        // directory without subdirectories starts none. Without threads the walk lists all.
        const std::size_t wanted = std::min<std::size_t>(threadCount_, items_.size() - 1);
        try {
            while (!stopping_ && !noMoreThreads_ && threads_.size() < wanted) threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Threads already started keep working; no further start is tried for the rest of the
            // object's life.
            noMoreThreads_ = true;
        }
    }
    // Wake only as many threads as there is work for.
    if (added >= threadCount_) {
        queued_.notify_all();
    } else {
        for (std::size_t i = 0; i < added; ++i) queued_.notify_one();
    }
    return listing;
}

void DirectoryPrefetch::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // A worker sleeps while the listings not yet taken hold aheadLimit_ entries or more, and
        // while the queue is empty.
        queued_.wait(lock, [this] { return stopping_ || (!queue_.empty() && ahead_ < aheadLimit_); });
        if (stopping_) return;
        std::string path = std::move(queue_.front());
        queue_.pop_front();
        auto found = items_.find(path);
        if (found == items_.end() || found->second.stage != Stage::Queued) continue;  // the walk took it
        found->second.stage = Stage::Listing;
        const std::optional<FileIdentity> identity = found->second.identity;
        // The lock is dropped while listing so take and the other workers can go on; list takes
        // the lock itself to queue children.
        lock.unlock();
        Result<std::vector<DirectoryEntry>> listing = list(path, identity);
        lock.lock();
        Item& item = found->second;  // an element stays in place however the map grows
        // A failed listing adds nothing to ahead_; it is still stored so that take returns the
        // same error.
        if (listing) ahead_ += listing->size();
        item.listing.emplace(std::move(listing));
        item.stage = Stage::Done;
        done_.notify_all();
    }
}

// Three cases: a path unknown or already taken is listed here without queuing anything; one still
// queued is claimed and listed here; one being listed or done is waited for.
Result<std::vector<DirectoryEntry>> DirectoryPrefetch::take(const std::string& path, const FileIdentity* expected) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto found = items_.find(path);
    if (found == items_.end() || found->second.stage == Stage::Taken) {
        lock.unlock();
        return listDirectory(path, ListingDetail::Sizes, expected);  // off the threads' way
    }
    if (found->second.stage == Stage::Queued) {
        found->second.stage = Stage::Taken;  // not begun: listed here, and its subdirectories queued
        std::optional<FileIdentity> identity = found->second.identity;
        // The caller's expected identity wins over the one the parent's listing recorded.
        if (expected) identity = *expected;
        lock.unlock();
        return list(path, identity);
    }
    Item& item = found->second;
    done_.wait(lock, [&] { return item.stage == Stage::Done; });
    Result<std::vector<DirectoryEntry>> listing = std::move(*item.listing);
    item.listing.reset();
    item.stage = Stage::Taken;
    // Workers pause only when ahead_ is at or over the limit, so they are woken just when this
    // take brings it back under: limit 100, ahead 120, 30 taken gives 90 and a wake; ahead 80
    // gives none.
    const bool wasFull = ahead_ >= aheadLimit_;
    if (listing) ahead_ -= listing->size();
    const bool room = wasFull && ahead_ < aheadLimit_;
    lock.unlock();
    if (room) queued_.notify_all();  // the threads paused for the walk: they go on
    return listing;
}

}  // namespace platform
