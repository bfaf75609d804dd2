#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ve {

// The app package: the game's read-only content, a folder on disk or a zip file.
// Entry names are relative with "/" between levels; directories are not entries.
// A package holds only names that pass isSafeRelativePath: other zip entries are skipped
// (with a log line) when it opens, and asking for such a name finds nothing.
// An open package is immutable from the outside and safe to use from several threads.
class Package {
public:
    virtual ~Package() = default;

    // Opens a folder or a zip file. Null with a reason when it cannot be opened.
    static std::shared_ptr<Package> open(const std::string& path, std::string* error = nullptr);

    // The canonical absolute path: the folder with a trailing "/", or the zip file.
    const std::string& location() const { return m_location; }
    // What an entry name is appended to for its full path: the folder's path with its "/",
    // or the zip file's path followed by "/" (the entry seen as lying inside the archive).
    const std::string& fullPathPrefix() const { return m_fullPathPrefix; }
    virtual bool isFolder() const = 0;

    // Every entry, sorted.
    std::vector<std::string> list() const;
    // Calls visit with every entry, in sorted order, without making the list.
    virtual void forEach(const std::function<void(const std::string& name)>& visit) const = 0;
    virtual bool contains(const std::string& name) const = 0;
    // The whole entry; false when it is missing or cannot be read (e.g. a bad CRC in a zip).
    virtual bool read(const std::string& name, std::vector<uint8_t>& out) const = 0;

protected:
    Package(std::string location, std::string fullPathPrefix)
        : m_location(std::move(location)), m_fullPathPrefix(std::move(fullPathPrefix)) {}

private:
    std::string m_location;
    std::string m_fullPathPrefix;
};

}  // namespace ve
