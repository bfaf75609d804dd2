#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace ve {

// The game's own settings: booleans, integers, numbers and texts by key, kept in memory and
// written to the writable directory by flush(). A flush writes the whole file anew and replaces
// the old one atomically (FileUtils::writeFileAtomically), so after a kill or a power cut the
// file holds the settings of the last completed flush, never a mix of two.
//
// The file, UserSettings.txt, is text: a header line, then one entry per line,
// TYPE TAB KEY TAB VALUE with TYPE b, i, n or s; in keys and texts a backslash, a tab, a line
// break and the other control bytes are written as \\ \t \n \r or \xHH, so any bytes survive.
// Used on the GL thread only.
class UserSettings {
public:
    // Reads the file of the writable directory on first use (none yet: no settings).
    static UserSettings* getInstance();
    static bool hasInstance();
    // Forgets the instance without flushing (tests, shut-down).
    static void destroyInstance();

    // A key of another type, or none, gives the fallback; integers and numbers read each
    // other (a number read as an integer is truncated toward zero).
    bool getBool(const std::string& key, bool fallback = false) const;
    int64_t getInteger(const std::string& key, int64_t fallback = 0) const;
    double getNumber(const std::string& key, double fallback = 0) const;
    std::string getString(const std::string& key, const std::string& fallback = std::string()) const;

    void setBool(const std::string& key, bool value);
    void setInteger(const std::string& key, int64_t value);
    void setNumber(const std::string& key, double value);
    void setString(const std::string& key, const std::string& value);

    bool hasKey(const std::string& key) const;
    void removeKey(const std::string& key);

    // Writes the file when something changed since the last flush; false (logged) when it
    // cannot be written, and the changes stay to be flushed again.
    bool flush();

    // The file, empty without a writable directory.
    const std::string& filePath() const { return m_path; }
    static constexpr const char kFileName[] = "UserSettings.txt";

    // The file's text for a set of entries, and back (malformed lines are skipped and counted).
    struct Entry {
        char type = 's';  // 'b', 'i', 'n' or 's'
        bool boolean = false;
        int64_t integer = 0;
        double number = 0;
        std::string text;
    };
    using Entries = std::map<std::string, Entry>;
    static std::string encode(const Entries& entries);
    static Entries decode(const std::string& text, int* skippedLines = nullptr);

private:
    UserSettings();
    void set(const std::string& key, Entry entry);
    const Entry* find(const std::string& key) const;

    std::string m_path;
    Entries m_entries;
    bool m_dirty = false;
};

}  // namespace ve
