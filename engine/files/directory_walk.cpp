#include "engine/files/directory_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

namespace ve {

namespace {

using Visit = std::function<bool(const DirectoryEntry&)>;

unsigned char typeOf(int parentFd, const dirent* e) {
    if (e->d_type != DT_UNKNOWN) return e->d_type;
    // Some file systems leave the type out of their directory entries.
    struct stat st {};
    if (fstatat(parentFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
    if (S_ISDIR(st.st_mode)) return DT_DIR;
    if (S_ISREG(st.st_mode)) return DT_REG;
    if (S_ISLNK(st.st_mode)) return DT_LNK;
    return DT_UNKNOWN;
}

bool isDotOrDotDot(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

// One directory's entries, gathered to be sorted: the names one after the other in `names`
// (each with its NUL), and small records that sort fast.
struct Listing {
    struct Item {
        uint64_t prefix;  // the first 8 bytes of the sort name, big-endian, zero-padded
        uint32_t offset;  // of the name in `names`
        uint16_t length;
        unsigned char type;
    };
    std::string names;
    std::vector<Item> items;

    // The sort name is the name, followed by "/" for a directory, so that the entries sort
    // where the relative names below them do.
    int sortChar(const Item& item, size_t i) const {
        if (i < item.length) return static_cast<unsigned char>(names[item.offset + i]);
        return i == item.length && item.type == DT_DIR ? '/' : -1;
    }

    void add(const char* name, size_t length, unsigned char type) {
        unsigned char head[8] = {};
        std::memcpy(head, name, std::min<size_t>(length, 8));
        if (length < 8 && type == DT_DIR) head[length] = '/';
        uint64_t prefix = 0;
        for (unsigned char c : head) prefix = (prefix << 8) | c;  // one byte swap once compiled
        items.push_back(Item{prefix, static_cast<uint32_t>(names.size()), static_cast<uint16_t>(length), type});
        names.append(name, length + 1);
    }

    bool before(const Item& a, const Item& b) const {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        const size_t n = std::min(a.length, b.length);
        const int c = std::memcmp(names.data() + a.offset, names.data() + b.offset, n);
        if (c != 0) return c < 0;
        return sortChar(a, n) < sortChar(b, n);
    }

    // By the 8-byte prefixes first, one byte at a time and only the bytes that differ in this
    // directory (a directory's names mostly share their first bytes): a few passes over the
    // items instead of a comparison sort's guesses. Then each run of equal prefixes by the
    // whole sort name.
    void sort() {
        const size_t n = items.size();
        if (n < 2) return;
        uint64_t differing = 0;
        for (const Item& item : items) differing |= item.prefix ^ items[0].prefix;
        sorted.resize(n);
        for (int shift = 0; shift < 64; shift += 8) {
            if (((differing >> shift) & 0xff) == 0) continue;
            uint32_t start[257] = {};
            for (const Item& item : items) ++start[((item.prefix >> shift) & 0xff) + 1];
            for (size_t b = 0; b < 256; ++b) start[b + 1] += start[b];
            for (const Item& item : items) sorted[start[(item.prefix >> shift) & 0xff]++] = item;
            items.swap(sorted);
        }
        for (size_t i = 0; i < n;) {
            size_t end = i + 1;
            while (end < n && items[end].prefix == items[i].prefix) ++end;
            if (end - i > 1)
                std::sort(items.begin() + static_cast<std::ptrdiff_t>(i),
                          items.begin() + static_cast<std::ptrdiff_t>(end),
                          [this](const Item& a, const Item& b) { return before(a, b); });
            i = end;
        }
    }

private:
    std::vector<Item> sorted;  // the radix passes' other half
};

struct Walk {
    const Visit& visit;
    WalkOrder order;
    std::string relative;          // the directory being walked: empty or ending in "/"
    std::deque<Listing> listings;  // one per depth, reused from directory to directory

    // Visits one entry of the directory dirFd.
    void entry(int dirFd, const char* name, size_t length, unsigned char type, size_t depth) {
        const size_t base = relative.size();
        relative.append(name, length);
        if (visit(DirectoryEntry{relative, type, dirFd, name}) && type == DT_DIR) {
            const int child = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                relative += '/';
                directory(child, depth + 1);
            }
        }
        relative.resize(base);
    }

    // Takes over dirFd.
    void directory(int dirFd, size_t depth) {
        DIR* dir = fdopendir(dirFd);
        if (!dir) {
            close(dirFd);
            return;
        }
        const int fd = dirfd(dir);
        if (order == WalkOrder::kAsListed) {
            while (const dirent* e = readdir(dir)) {
                if (isDotOrDotDot(e->d_name)) continue;
                const unsigned char type = typeOf(fd, e);
                if (type != DT_UNKNOWN)
                    entry(fd, e->d_name, std::strlen(e->d_name), type, depth);  // else gone meanwhile
            }
        } else {
            if (listings.size() <= depth) listings.resize(depth + 1);
            Listing& listing = listings[depth];
            listing.names.clear();
            listing.items.clear();
            while (const dirent* e = readdir(dir)) {
                if (isDotOrDotDot(e->d_name)) continue;
                const unsigned char type = typeOf(fd, e);
                if (type != DT_UNKNOWN) listing.add(e->d_name, std::strlen(e->d_name), type);
            }
            listing.sort();
            // Deeper directories use the listings after this one, which stays where it is.
            for (const Listing::Item& item : listing.items)
                entry(fd, listing.names.data() + item.offset, item.length, item.type, depth);
        }
        closedir(dir);
    }
};

}  // namespace

bool walkDirectory(const std::string& root, const Visit& visit, WalkOrder order) {
    const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    Walk walk{visit, order, {}, {}};
    walk.directory(fd, 0);
    return true;
}

}  // namespace ve
