#pragma once

// Finds the files of the file cache that damaged bytes still name, however many bytes go by, a
// piece at a time and in bounded memory: every cache path (".\FileCache\..." in any case, '\' or
// '/'), every central path with a drive letter ("C:\REC\A.VOX", whose copy is
// ".\FileCache\C\REC\A.VOX") and every share's path ("\\SRV\SHARE\A.VOX", whose copy is
// ".\FileCache\SRV\SHARE\A.VOX"), each as far as the bytes are those a Windows name holds
// (platform/windows_name.h). A name is whole where its field or line ends (KeptQueueLines::
// EndsAField); any other byte cuts it: one no Windows name holds (an older node's name may hold
// one), or an escape the line format writes for ';', a tab or a control byte inside a name. What
// it finds keeps those files from the night's clean-up while the bytes cannot be read as moves.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ruzd::node {

class CachePathScanner {
public:
    // Paths kept at most; beyond them the scanner only counts that there were more.
    static constexpr size_t kMaxPaths = 10000;
    // A name longer than this is cut there: what it begins is kept.
    static constexpr size_t kMaxNameBytes = 1024;

    // The next bytes of the damaged text (Windows-1252).
    void Feed(std::string_view bytes);
    // The end of the text: a name it ends inside is taken as it stands.
    void End();

    // The cache paths found, in the order found, each as a line of the queue that names it
    // would stand: ".\FileCache\<name below it>" and a tab where its field or line ended, the
    // path alone where it was cut (by another byte, the text's end or the bound), which keeps
    // every file whose path it begins.
    const std::vector<std::string>& paths() const { return paths_; }
    // Whether more were named than kMaxPaths.
    bool overflowed() const { return overflowed_; }

private:
    void Take(char c);
    void Emit(std::string path, bool whole);
    void EndCachePath(bool whole);
    void EndCentralPath(bool whole);

    std::vector<std::string> paths_;
    bool overflowed_ = false;
    // How much of "FILECACHE\" the last bytes matched, and the name collected after it.
    size_t matched_ = 0;
    bool in_cache_path_ = false;
    std::string cache_path_;
    // The last two bytes (a drive letter and ':' before a separator), and the central path
    // collected after them.
    char before_last_ = 0;
    char last_ = 0;
    bool in_central_path_ = false;
    std::string central_path_;
};

}  // namespace ruzd::node
