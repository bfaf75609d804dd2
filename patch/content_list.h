#pragma once
// The content list the server publishes: one line per file, "versionedName,CRC[,metadata]",
// gzip-compressed or plain. It is read here, and only here, as a stream: neither its size on
// disk nor its size once inflated decides the memory a run takes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vorn::patch {

struct ContentListLine {
    std::string name;  // versioned, relative to the base URL and to the patch directory
    uint32_t crc = 0;
    std::string metadata;
};

// One line without its newline: the name up to the first comma, the CRC (decimal, read with
// strtoul) up to the second, the metadata to the end (it may hold commas). No comma: CRC 0.
ContentListLine ParseContentListLine(const std::string& text);

enum class ContentListResult {
    kOk,
    kDamaged,   // not readable as gzip (or plain text) to its end
    kTooLarge,  // more than maxBytes once inflated
    kStopped,   // onLine asked to stop
};

// Reads the list from `fd` (closed here) line by line. Each line of at most kListLineBytes,
// its newline removed, goes to onLine in order; a longer line is skipped whole with a log line
// (and counted in *longLines, when given). onLine returns false to stop the reading.
ContentListResult ReadContentList(int fd, long long maxBytes, const std::function<bool(const std::string&)>& onLine,
                                  size_t* longLines = nullptr);

// Whether a list name may become a file below the patch directory: a safe content name
// (IsSafeContentName), none of the patcher's own files, and no segment longer than `nameMax`
// (the file system's longest name, which a rename into place would fail on). On false,
// *reason (if given) says why, for a log line.
bool IsUsableListName(const std::string& name, size_t nameMax, const char** reason = nullptr);

}  // namespace vorn::patch
