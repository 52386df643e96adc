#pragma once

// What the file-transfer listener needs from the node that owns the file cache: removing a cached
// file at the central server's request, and hearing of closed connections. The listener's thread
// is handed its owner; a connection that has no owner at hand locks the published one for the
// length of one call (see foundation/published.h).

#include <functional>
#include <string>

#include "foundation/published.h"

namespace ruzd::net {

class FileCacheOwner {
public:
    virtual ~FileCacheOwner() = default;

    // Deletes the cached copy of the central path `name`, so that the next use fetches it again.
    virtual void RemoveFileFromCache(const std::string& name) = 0;

    // Puts a copy the central server sent in the place of the cache path `cachePath` by running
    // `putInPlace`, unless the owner holds a file of its own there that the central server has
    // not stored: that is left, and the answer is false. An owner with no such files of its
    // own puts every copy in place.
    virtual bool PutCentralCopy(const std::string& cachePath,
                                const std::function<void()>& putInPlace) {
        (void)cachePath;
        putInPlace();
        return true;
    }

    // One of the file-transfer listener's connections closed.
    virtual void OnOrvanthellaFileSocketClose() = 0;
};

// The node's published file cache.
foundation::Published<FileCacheOwner>& PublishedFileCacheOwner();

}  // namespace ruzd::net
