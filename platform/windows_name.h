#pragma once

// What a Windows name may hold: the one rule of every piece that takes names in or keeps them
// (the opens of voice and record files, the kept move queue's lines and the scanner of its
// damaged parts, the file map, the key names are compared by and the mapping to the host).
//
// No Windows file's name holds a NUL, a control byte (0x01 to 0x1F) or one of " * < > ? |;
// ':' stands only after the drive letter at a path's start ("C:\REC\A.VOX"), never further on
// nor in a share's path ("\\SRV\SHARE\A.VOX"); and a component made only of dots and spaces
// names no file, but "." and "..". A component's trailing dots and spaces are no part of its
// name: Windows stores "A.VOX. " as "A.VOX", and here too they are one name.

#include <optional>
#include <string>
#include <string_view>

namespace ruzd::platform {

// Whether `c` separates a Windows path's components: '\' or '/', which Windows takes alike.
bool IsWindowsSeparator(char c);

// Whether the path begins with a drive: a letter and ':' ("C:\REC", "c:REC").
bool HasWindowsDrive(std::string_view path);

// Whether `c` may stand in a Windows path past its drive: a separator ('\' or '/') or a byte
// of a name. ':' is none: only a drive holds one.
bool IsWindowsNameByte(char c);

// Why no Windows file has the path `path` ("holds a NUL", "holds a control character", "holds
// '*', which no Windows name holds", ...); none when one may.
std::optional<std::string> WindowsNameRefusal(std::string_view path);

// The component as Windows stores it: without its trailing dots and spaces. One made only of
// dots and spaces ("." and "..", or one that names no file) stays as it stands.
std::string_view StoredWindowsName(std::string_view component);

// The path with each of its components (and the drive's rest, "C:REC." -> "C:REC") as
// Windows stores it; the separators as they stand. "C:\REC.\A.VOX. " -> "C:\REC\A.VOX".
std::string StoredWindowsPath(std::string_view path);

}  // namespace ruzd::platform
