#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Json {
class Value;
}

namespace vorn::devserver {

// One fault rule: what goes wrong for requests whose name (the path without its leading "/")
// matches the glob. A rule may combine several faults.
struct FaultRule {
    enum class NoLength { kOff, kChunked, kClose };

    std::string pattern;  // glob (fnmatch; "*" also matches "/")
    int status = 0;       // answer every request with this status
    int failFirst = 0;    // answer the first K matching requests with failStatus
    int failStatus = 503;
    std::optional<uint64_t> closeAfter;      // announce the full length, close after this many body bytes
    std::vector<uint64_t> flip;              // body offsets whose byte is inverted
    NoLength noLength = NoLength::kOff;      // no Content-Length: chunked or close-delimited body
    int delayMs = 0;                         // wait before answering
    uint64_t trickleBps = 0;                 // send the body at this many bytes per second
    bool endless = false;                    // filler bytes after the body, without end (chunked unless said otherwise)
    std::optional<uint64_t> announceLength;  // the Content-Length says this; filler bytes up to it
    std::optional<uint64_t> gzipBomb;        // the body is a gzip stream inflating to this many bytes...
    std::string bombText = std::string(1, '\0');  // ...of this text repeated
    std::string redirect;  // answer 302 with this Location ("{base}" is the server's URL; a loop when it names itself)
    std::optional<std::string> body;  // answer with this JSON instead of the route's (status, fail first K, or 200)

    bool HasBodyFault() const {
        return closeAfter || !flip.empty() || noLength != NoLength::kOff || trickleBps || endless || announceLength ||
               gzipBomb;
    }
};

struct FaultConfig {
    std::vector<FaultRule> rules;              // first match wins
    std::optional<std::string> versionAnswer;  // replaces the stored version answer
};

// JSON form: {"version_answer": TEXT, "rules": [{"path": GLOB, "status": N, "fail_first": K,
// "fail_status": N, "close_after": N, "flip": [OFFSET...], "no_length": "chunked"|"close",
// "delay_ms": N, "trickle_bps": N, "endless": true, "announce_length": N, "gzip_bomb": N,
// "bomb_text": TEXT, "redirect": URL, "body": TEXT}]}. Unknown keys are errors, so a typo does not
// pass silently.
bool ParseFaultConfig(const std::string& json, FaultConfig* out, std::string* error);
// Flag form "GLOB:key=value,key=value" with the JSON keys; flip offsets are joined by "+".
bool ParseFaultFlag(const std::string& spec, FaultRule* out, std::string* error);
std::string FaultConfigToJson(const FaultConfig& config);

// What a request gets: the matching rule (if any) and whether this one is among the first K.
struct FaultMatch {
    std::optional<FaultRule> rule;
    bool failNow = false;
};

// The faults in force, replaceable while the server runs (POST /_faults). Counts for
// "fail first K" start again with every replacement.
class FaultTable {
public:
    void Replace(FaultConfig config);
    FaultConfig Current() const;
    FaultMatch Match(const std::string& name);
    std::optional<std::string> VersionAnswer() const;

private:
    mutable std::mutex m_mutex;
    FaultConfig m_config;
    std::vector<int> m_seen;  // requests matched per rule
};

}  // namespace vorn::devserver
