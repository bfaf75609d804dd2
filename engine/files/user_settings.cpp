/*
 * Keeps typed settings in memory and in one text file in the writable directory. The constructor
 * reads the file through decode(); getters look up m_entries, setters replace entries there and
 * mark m_dirty, and changes reach the disk when flush() writes encode()'s text atomically. A line
 * holds a type letter, the key and the value, separated by tabs, with the letters b, i, n and s
 * for boolean, integer, number and string. Escaping keeps the separators out of keys and texts,
 * and lines that do not parse are skipped and counted.
 */
#include "engine/files/user_settings.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/base/log.h"
#include "engine/files/file_utils.h"

namespace ve {

namespace {

UserSettings* g_instance = nullptr;

// Starts with '#', so decode() passes over it like any comment line; its text is not checked.
constexpr const char kHeader[] = "# vorn user settings 1";

void appendEscaped(std::string& out, const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, are not negative and do not fall
    // under the < 0x20 test; they are written as they are. Byte 0x01 becomes \x01.
    for (unsigned char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\x";
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool unescape(const std::string& in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        if (++i >= in.size()) return false;
        switch (in[i]) {
            case '\\': out += '\\'; break;
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 'x': {
                // Two hex digits are required: \x7f gives 7 * 16 + 15 = 127. A missing digit
                // counts as -1. The loop's own ++i then steps past the second digit.
                const int hi = i + 1 < in.size() ? hexDigit(in[i + 1]) : -1;
                const int lo = i + 2 < in.size() ? hexDigit(in[i + 2]) : -1;
                if (hi < 0 || lo < 0) return false;
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default: return false;
        }
    }
    return true;
}

bool parseValue(char type, const std::string& text, UserSettings::Entry& entry) {
    entry.type = type;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it.
    errno = 0;
    switch (type) {
        case 'b':
            if (text != "0" && text != "1") return false;
            entry.boolean = text == "1";
            return true;
        case 'i':
            entry.integer = std::strtoll(text.c_str(), &end, 10);
            return !text.empty() && *end == '\0' && errno == 0;
        // errno is not consulted here: strtod may set it for tiny numbers that it still returns.
        case 'n': entry.number = std::strtod(text.c_str(), &end); return !text.empty() && *end == '\0';
        case 's': return unescape(text, entry.text);
        default: return false;
    }
}

// Temporary files of flushes a kill interrupted: never renamed into place, never read.
void removeStaleTemporaries(const std::string& dir) {
    const std::string prefix = std::string(UserSettings::kFileName) + FileUtils::kAtomicTempInfix;
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    // Names are collected first and removed after closedir(), because what readdir() returns is
    // unspecified for entries removed during the walk.
    std::vector<std::string> stale;
    while (dirent* e = readdir(d))
        if (std::string(e->d_name).compare(0, prefix.size(), prefix) == 0) stale.emplace_back(e->d_name);
    closedir(d);
    for (const std::string& name : stale) FileUtils::removeFile(dir + name);
}

}  // namespace

UserSettings* UserSettings::getInstance() {
    if (!g_instance) g_instance = new UserSettings();
    return g_instance;
}

bool UserSettings::hasInstance() { return g_instance != nullptr; }

void UserSettings::destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

UserSettings::UserSettings() {
    const std::string dir = FileUtils::getInstance()->getWritablePath();
    // Without a directory m_path stays empty: settings then work in memory only, and flush()
    // reports failure once something has changed.
    if (dir.empty()) return;
    // The name is appended as is, so the directory has to end with "/".
    m_path = dir + kFileName;
    removeStaleTemporaries(dir);
    std::vector<uint8_t> data;
    if (!FileUtils::readPlainFile(m_path, data)) return;  // no settings yet
    int skipped = 0;
    // Skipped lines are not kept in m_entries, so the next flush() that writes drops them from the
    // file.
    m_entries = decode(std::string(data.begin(), data.end()), &skipped);
    if (skipped > 0) log("user settings: %d unreadable lines of %s skipped", skipped, m_path.c_str());
}

std::string UserSettings::encode(const Entries& entries) {
    std::string out = std::string(kHeader) + "\n";
    char number[64];
    for (const auto& [key, entry] : entries) {
        out += entry.type;
        out += '\t';
        appendEscaped(out, key);
        out += '\t';
        switch (entry.type) {
            case 'b': out += entry.boolean ? "1" : "0"; break;
            case 'i': out += std::to_string(entry.integer); break;
            case 'n':
                // 17 significant digits read back as the same double.
                std::snprintf(number, sizeof number, "%.17g", entry.number);
                out += number;
                break;
            default: appendEscaped(out, entry.text);
        }
        out += '\n';
    }
    return out;
}

UserSettings::Entries UserSettings::decode(const std::string& text, int* skippedLines) {
    Entries entries;
    int skipped = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        const size_t tab1 = line.find('\t');
        const size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        std::string key;
        Entry entry;
        // For type i, key volume and value 7 the tabs stand at 1 and 8, so the key is the 6
        // characters from 2 and the value starts at 9. Keys are written with their tabs escaped,
        // which makes the second tab the end of the key.
        if (tab1 != 1 || tab2 == std::string::npos || !unescape(line.substr(2, tab2 - 2), key) ||
            !parseValue(line[0], line.substr(tab2 + 1), entry)) {
            ++skipped;
            continue;
        }
        // A key that appears twice keeps its last value.
        entries[key] = std::move(entry);
    }
    if (skippedLines) *skippedLines = skipped;
    return entries;
}

const UserSettings::Entry* UserSettings::find(const std::string& key) const {
    auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : &it->second;
}

bool UserSettings::getBool(const std::string& key, bool fallback) const {
    // An entry of another type reads as missing; only integers and numbers convert into each
    // other.
    const Entry* e = find(key);
    return e && e->type == 'b' ? e->boolean : fallback;
}

int64_t UserSettings::getInteger(const std::string& key, int64_t fallback) const {
    const Entry* e = find(key);
    if (!e) return fallback;
    if (e->type == 'i') return e->integer;
    // Only numbers an integer can hold are truncated; the rest (NaN, huge ones) read as missing.
    if (e->type == 'n' && std::isfinite(e->number) && std::fabs(e->number) < 9.2e18)
        return static_cast<int64_t>(e->number);
    return fallback;
}

double UserSettings::getNumber(const std::string& key, double fallback) const {
    const Entry* e = find(key);
    if (!e) return fallback;
    if (e->type == 'n') return e->number;
    // Integers beyond 2^53 may be rounded.
    if (e->type == 'i') return static_cast<double>(e->integer);
    return fallback;
}

std::string UserSettings::getString(const std::string& key, const std::string& fallback) const {
    const Entry* e = find(key);
    return e && e->type == 's' ? e->text : fallback;
}

void UserSettings::set(const std::string& key, Entry entry) {
    // The whole entry is replaced, so a key may change its type. m_dirty is set even when the
    // value is the same.
    m_entries[key] = std::move(entry);
    m_dirty = true;
}

void UserSettings::setBool(const std::string& key, bool value) {
    Entry e;
    e.type = 'b';
    e.boolean = value;
    set(key, std::move(e));
}

void UserSettings::setInteger(const std::string& key, int64_t value) {
    Entry e;
    e.type = 'i';
    e.integer = value;
    set(key, std::move(e));
}

void UserSettings::setNumber(const std::string& key, double value) {
    Entry e;
    e.type = 'n';
    e.number = value;
    set(key, std::move(e));
}

void UserSettings::setString(const std::string& key, const std::string& value) {
    Entry e;
    e.type = 's';
    e.text = value;
    set(key, std::move(e));
}

bool UserSettings::hasKey(const std::string& key) const { return find(key) != nullptr; }

void UserSettings::removeKey(const std::string& key) {
    if (m_entries.erase(key)) m_dirty = true;
}

bool UserSettings::flush() {
    if (!m_dirty) return true;
    // m_dirty stays set here, so later calls log and fail again.
    if (m_path.empty()) {
        log("user settings: no writable directory, nothing is kept");
        return false;
    }
    const std::string text = encode(m_entries);
    // The flag is cleared only after a successful write; after a failure the next flush() tries
    // again with the entries as they are then.
    if (!FileUtils::writeFileAtomically(m_path, text.data(), text.size())) return false;
    m_dirty = false;
    return true;
}

}  // namespace ve
