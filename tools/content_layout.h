#pragma once
#include <string>

// Where `vorn-content pack` puts things in its output folder, and so what `vorn-devserver`
// serves from its root.
namespace vorn::content {

// Content files under their versioned names, and the content list. The base URL the version
// answer announces points here.
inline constexpr const char kFilesFolder[] = "files";
// The answer to the version query, four lines.
inline constexpr const char kVersionAnswerFile[] = "version.txt";
// Stands for the server's own files URL in the version answer; the dev server puts in
// "http://127.0.0.1:PORT/files/".
inline constexpr const char kBaseUrlPlaceholder[] = "{base}";
// The patcher names its list file "crc_" "pvr" "f" + the list name ("list_" + data version)
// and takes the data version as that file name without its first 13 characters.
inline constexpr const char kListNamePrefix[] = "list_";
inline constexpr const char kListFilePrefix[] = "crc_pvrf";

inline std::string ListFileName(const std::string& listName) { return kListFilePrefix + listName; }

}  // namespace vorn::content
