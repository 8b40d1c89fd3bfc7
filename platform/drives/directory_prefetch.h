// Listings of a tree's directories made ahead of a walk that visits them one at a time. Once a
// listing shows subdirectories, a few threads of its own list every real subdirectory of the start
// directory (symbolic links are never followed), each listing kept until the walk takes it. The walk gets what
// listDirectory gave for the path when it was listed; a directory the threads have not begun, or
// that lies off their way, is listed at the walk's own call. Each subdirectory is listed only as
// the object its parent's listing showed, so that a directory swapped for a link while the tree is
// walked lists nothing (NotFound) rather than what the link leads to.
#pragma once

#include "platform/drives/directory_listing.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform {

class DirectoryPrefetch {
public:
    // The threads pause while the listings not yet taken hold this many entries.
    static constexpr std::size_t kAheadLimit = 1 << 18;
    static constexpr unsigned kMaxThreads = 8;

    // Paths are joined as parent + '/' + name: the walk must name directories the same way.
    // threads 0: as many as the machine has cores, at most kMaxThreads.
    explicit DirectoryPrefetch(const std::string& start, unsigned threads = 0, std::size_t aheadLimit = kAheadLimit);
    ~DirectoryPrefetch();  // stops the threads; listings never taken are dropped
    DirectoryPrefetch(const DirectoryPrefetch&) = delete;
    DirectoryPrefetch& operator=(const DirectoryPrefetch&) = delete;

    // The listing of `path`, each path once: later calls for it list it anew. With `expected` the
    // directory listed must be that object (see listDirectory); a listing the threads made holds to
    // what the parent's listing showed, which the walk's entry shows too.
    Result<std::vector<DirectoryEntry>> take(const std::string& path, const FileIdentity* expected = nullptr);

private:
    enum class Stage { Queued, Listing, Done, Taken };
    struct Item {
        Stage stage = Stage::Queued;
        std::optional<FileIdentity> identity;  // of the directory, as its parent's listing showed it
        std::optional<Result<std::vector<DirectoryEntry>>> listing;
    };

    void work();
    // Lists and queues its subdirectories.
    Result<std::vector<DirectoryEntry>> list(const std::string& path, const std::optional<FileIdentity>& identity);

    std::mutex mutex_;
    std::condition_variable queued_;  // work to do, room ahead, or stopping
    std::condition_variable done_;    // a listing is ready
    std::deque<std::string> queue_;
    std::unordered_map<std::string, Item> items_;
    const unsigned threadCount_;
    const std::size_t aheadLimit_;
    std::size_t ahead_ = 0;  // entries listed and not yet taken
    bool stopping_ = false;
    bool noMoreThreads_ = false;  // the system refused a thread
    std::vector<std::thread> threads_;
};

}  // namespace platform
