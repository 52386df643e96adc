/*
 * Works out where the platform keeps its data, from environment variables with fixed defaults.
 */
#include "platform/root.h"

#include <cstdlib>

#include "platform/own_path.h"

namespace ruzd::platform {

std::filesystem::path Root() {
    const char* root = std::getenv("RUZD_ROOT");
    // A variable that is set but empty counts as unset.
    return (root != nullptr && *root != '\0') ? std::filesystem::path(root)
                                              : std::filesystem::path("/var/lib/ruzd");
}

std::filesystem::path RootSubdir(std::string_view name) {
    std::filesystem::path dir = Root() / name;
    // The subfolder, and any parents it lacks, is made closed to group and others before its path
    // is returned.
    CreateFoldersClosedToOthers(dir);
    return dir;
}

std::filesystem::path VendorDir() {
    const char* dir = std::getenv("RUZD_VENDOR_DIR");
    return (dir != nullptr && *dir != '\0') ? std::filesystem::path(dir) : Root() / "vendor";
}

}  // namespace ruzd::platform
