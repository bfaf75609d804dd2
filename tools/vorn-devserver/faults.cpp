/*
 * Reads fault rules from JSON or from the flag form, writes them back as JSON and picks the rule
 * for a request. Both parsers pass their keys through ApplyKey, so the value ranges are the same
 * for either form; they build a local result and move it to the output only on success. FaultTable
 * keeps the configuration and the match counts under one mutex and hands out copies. Match
 * advances a count, so it is to be called once per request.
 */
#include "faults.h"

#include <fnmatch.h>
#include <json/json.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "tools/common/tool_support.h"

namespace vorn::devserver {

namespace {

// Lets a caller set the reason and return false in one statement; a null error pointer just drops
// the reason.
bool Fail(std::string* error, const std::string& what) {
    if (error) *error = what;
    return false;
}

bool ReadCount(const Json::Value& v, const std::string& key, uint64_t max, uint64_t* out, std::string* error) {
    if (!v.isUInt64() || v.asUInt64() > max) return Fail(error, key + ": must be a non-negative integer");
    *out = v.asUInt64();
    return true;
}

bool ReadInt(const Json::Value& v, const std::string& key, int lo, int hi, int* out, std::string* error) {
    if (!v.isInt() || v.asInt() < lo || v.asInt() > hi)
        return Fail(error, key + ": must be an integer from " + std::to_string(lo) + " to " + std::to_string(hi));
    *out = v.asInt();
    return true;
}

// One key of a rule, the same for JSON and for flags (flag values arrive as JSON values).
bool ApplyKey(FaultRule* r, const std::string& key, const Json::Value& v, std::string* error) {
    uint64_t n = 0;
    if (key == "path") {
        if (!v.isString() || v.asString().empty()) return Fail(error, "path: must be a non-empty glob");
        r->pattern = v.asString();
    } else if (key == "status") {
        return ReadInt(v, key, 100, 599, &r->status, error);
    } else if (key == "fail_first") {
        return ReadInt(v, key, 0, INT_MAX, &r->failFirst, error);
    } else if (key == "fail_status") {
        return ReadInt(v, key, 100, 599, &r->failStatus, error);
    } else if (key == "close_after") {
        if (!ReadCount(v, key, UINT64_MAX, &n, error)) return false;
        r->closeAfter = n;
    } else if (key == "flip") {
        if (!v.isArray()) return Fail(error, "flip: must be a list of offsets");
        // A repeated key replaces the earlier list: flip=1,flip=2 in a flag leaves just 2. A bad
        // offset leaves the rule half filled, so callers drop it on failure.
        r->flip.clear();
        for (const auto& o : v) {
            if (!ReadCount(o, key, UINT64_MAX, &n, error)) return false;
            r->flip.push_back(n);
        }
    } else if (key == "no_length") {
        const std::string s = v.isString() ? v.asString() : "";
        if (s == "chunked")
            r->noLength = FaultRule::NoLength::kChunked;
        else if (s == "close")
            r->noLength = FaultRule::NoLength::kClose;
        else
            return Fail(error, "no_length: must be \"chunked\" or \"close\"");
    } else if (key == "delay_ms") {
        return ReadInt(v, key, 0, 600000, &r->delayMs, error);
    } else if (key == "trickle_bps") {
        if (!ReadCount(v, key, UINT64_MAX, &n, error)) return false;
        // 0 is how the rule says no trickling, so accepting it would silently switch the fault
        // off.
        if (n == 0) return Fail(error, "trickle_bps: must be at least 1");
        r->trickleBps = n;
    } else if (key == "endless") {
        // true/false, or 1/0 from the flag form
        if (v.isBool())
            r->endless = v.asBool();
        else if (v.isUInt() && v.asUInt() <= 1)
            r->endless = v.asUInt() == 1;
        else
            return Fail(error, "endless: must be true or false");
    } else if (key == "announce_length") {
        if (!ReadCount(v, key, UINT64_MAX, &n, error)) return false;
        r->announceLength = n;
    } else if (key == "gzip_bomb") {
        // Inflating more than this is no test of anything but the machine's patience.
        if (!ReadCount(v, key, uint64_t{16} << 30, &n, error)) return false;
        r->gzipBomb = n;
    } else if (key == "bomb_text") {
        if (!v.isString() || v.asString().empty()) return Fail(error, "bomb_text: must be a non-empty text");
        r->bombText = v.asString();
    } else if (key == "redirect") {
        if (!v.isString() || v.asString().empty()) return Fail(error, "redirect: must be a non-empty URL");
        r->redirect = v.asString();
    } else if (key == "body") {
        if (!v.isString()) return Fail(error, "body: must be a text");
        r->body = v.asString();
    } else {
        return Fail(error, "unknown fault key " + key);
    }
    return true;
}

bool ParseRule(const Json::Value& obj, FaultRule* r, std::string* error) {
    if (!obj.isObject()) return Fail(error, "a rule must be an object");
    for (const auto& key : obj.getMemberNames()) {
        if (!ApplyKey(r, key, obj[key], error)) return false;
    }
    // Checked after the loop because path may stand anywhere among the keys.
    if (r->pattern.empty()) return Fail(error, "a rule needs a path");
    return true;
}

// Expects a mode other than kOff, which would come out as "close"; FaultConfigToJson tests for
// that first.
std::string NoLengthName(FaultRule::NoLength n) { return n == FaultRule::NoLength::kChunked ? "chunked" : "close"; }

}  // namespace

bool ParseFaultConfig(const std::string& json, FaultConfig* out, std::string* error) {
    Json::Value root;
    std::string jsonError;
    if (!tools::parseStrictJson(json, "", root, jsonError)) return Fail(error, jsonError);
    if (!root.isObject()) return Fail(error, "faults must be a JSON object");
    // Starts from an empty configuration, so a key left out is cleared, not kept from before: {}
    // gives no rules and no version answer.
    FaultConfig config;
    for (const auto& key : root.getMemberNames()) {
        const Json::Value& v = root[key];
        if (key == "version_answer") {
            if (!v.isString()) return Fail(error, "version_answer: must be a text");
            config.versionAnswer = v.asString();
        } else if (key == "rules") {
            if (!v.isArray()) return Fail(error, "rules: must be a list");
            for (const auto& r : v) {
                FaultRule rule;
                if (!ParseRule(r, &rule, error)) return false;
                config.rules.push_back(std::move(rule));
            }
        } else {
            return Fail(error, "unknown key " + key);
        }
    }
    *out = std::move(config);
    return true;
}

bool ParseFaultFlag(const std::string& spec, FaultRule* out, std::string* error) {
    // The last colon ends the glob, so a:b:status=404 gives the glob a:b and the list status=404.
    // The glob may therefore hold colons, but a value may not; such a text needs the JSON form.
    const auto colon = spec.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == spec.size())
        return Fail(error, "--fault " + spec + ": expected GLOB:key=value[,key=value]");
    FaultRule rule;
    rule.pattern = spec.substr(0, colon);
    const std::string list = spec.substr(colon + 1);
    // With status=404,delay_ms=50 the items start at 0 and 11, then begin becomes 23, past the
    // size of 22, and the loop ends. The <= gives a trailing comma one more round with an empty
    // item, which is refused for lacking a "=".
    for (size_t begin = 0; begin <= list.size();) {
        size_t end = list.find(',', begin);
        if (end == std::string::npos) end = list.size();
        const std::string item = list.substr(begin, end - begin);
        begin = end + 1;
        const auto eq = item.find('=');
        if (eq == std::string::npos || eq == 0)
            return Fail(error, "--fault " + spec + ": expected key=value, got " + item);
        // The first "=" divides, so a value may contain more of them; it cannot contain a comma,
        // which has already ended the item.
        const std::string key = item.substr(0, eq);
        const std::string value = item.substr(eq + 1);
        Json::Value v;
        if (key == "no_length" || key == "redirect" || key == "bomb_text" || key == "body") {
            v = value;
        } else {
            // Numbers, and for flip a "+"-joined list of them.
            auto number = [&](const std::string& text, Json::Value* out) {
                // strtoull alone would take leading spaces and signs, turning -1 into a huge
                // number, and would stop quietly at a trailing letter.
                if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
                // strtoull sets errno on overflow but does not clear it on success, so an old
                // ERANGE would refuse a good number.
                errno = 0;
                const unsigned long long n = std::strtoull(text.c_str(), nullptr, 10);
                if (errno == ERANGE) return false;
                *out = Json::UInt64(n);
                return true;
            };
            if (key == "flip") {
                v = Json::Value(Json::arrayValue);
                // Same walk as over the items: 3+10 gives the offsets 3 and 10, while 3+ ends in
                // an empty piece that number() refuses.
                for (size_t b = 0; b <= value.size();) {
                    size_t e = value.find('+', b);
                    if (e == std::string::npos) e = value.size();
                    Json::Value n;
                    if (!number(value.substr(b, e - b), &n))
                        return Fail(error, "--fault " + spec + ": flip: bad offset");
                    v.append(n);
                    b = e + 1;
                }
            } else if (!number(value, &v)) {
                return Fail(error, "--fault " + spec + ": " + key + ": must be a non-negative integer");
            } else if (v.asUInt64() <= static_cast<uint64_t>(INT_MAX)) {
                v = Json::Int(static_cast<int>(v.asUInt64()));  // so integer keys read it as one
            }
        }
        if (key == "path") return Fail(error, "--fault " + spec + ": the glob comes before the \":\"");
        std::string why;
        if (!ApplyKey(&rule, key, v, &why)) return Fail(error, "--fault " + spec + ": " + why);
    }
    *out = std::move(rule);
    return true;
}

// Writes the key names ParseFaultConfig reads and leaves out unset faults. fail_status and
// bomb_text appear only beside fail_first and gzip_bomb, so a rule that sets one of them alone is
// shown without it.
std::string FaultConfigToJson(const FaultConfig& config) {
    Json::Value root(Json::objectValue);
    if (config.versionAnswer) root["version_answer"] = *config.versionAnswer;
    Json::Value rules(Json::arrayValue);
    for (const auto& r : config.rules) {
        Json::Value o(Json::objectValue);
        o["path"] = r.pattern;
        // 0 stands for unset and must stay out: ReadInt would refuse it, as the range for status
        // begins at 100.
        if (r.status) o["status"] = r.status;
        if (r.failFirst) {
            o["fail_first"] = r.failFirst;
            o["fail_status"] = r.failStatus;
        }
        // Tests whether a value is present, not whether it is non-zero, so close_after 0 is
        // written too.
        if (r.closeAfter) o["close_after"] = Json::UInt64(*r.closeAfter);
        if (!r.flip.empty()) {
            Json::Value f(Json::arrayValue);
            for (auto off : r.flip) f.append(Json::UInt64(off));
            o["flip"] = f;
        }
        if (r.noLength != FaultRule::NoLength::kOff) o["no_length"] = NoLengthName(r.noLength);
        if (r.delayMs) o["delay_ms"] = r.delayMs;
        if (r.trickleBps) o["trickle_bps"] = Json::UInt64(r.trickleBps);
        if (r.endless) o["endless"] = true;
        if (r.announceLength) o["announce_length"] = Json::UInt64(*r.announceLength);
        if (r.gzipBomb) {
            o["gzip_bomb"] = Json::UInt64(*r.gzipBomb);
            o["bomb_text"] = r.bombText;
        }
        if (!r.redirect.empty()) o["redirect"] = r.redirect;
        if (r.body) o["body"] = *r.body;
        rules.append(o);
    }
    root["rules"] = rules;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "  ";
    return Json::writeString(writer, root) + "\n";
}

// Rules and counts change under one lock, so Match always finds one count for each rule; the
// counts are sized after the move, from the new rules.
void FaultTable::Replace(FaultConfig config) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_config = std::move(config);
    m_seen.assign(m_config.rules.size(), 0);
}

FaultConfig FaultTable::Current() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_config;
}

// The rule is copied into the result, so the request can go on using it after a Replace. Only the
// first matching rule is counted: a later rule whose glob fits the same name keeps its count.
FaultMatch FaultTable::Match(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    FaultMatch m;
    for (size_t i = 0; i < m_config.rules.size(); ++i) {
        const FaultRule& r = m_config.rules[i];
        if (fnmatch(r.pattern.c_str(), name.c_str(), 0) != 0) continue;
        m.rule = r;
        // Stops at INT_MAX, since overflowing a signed int is undefined.
        if (m_seen[i] < INT_MAX) ++m_seen[i];
        // The count includes this request: with fail_first 2 it is 1, 2, 3 for the first three, so
        // failNow is true, true, false. With fail_first 0 it is false from the start.
        m.failNow = m_seen[i] <= r.failFirst;
        break;
    }
    return m;
}

std::optional<std::string> FaultTable::VersionAnswer() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_config.versionAnswer;
}

}  // namespace vorn::devserver
