/*
 * Reads the binary motion format in two steps. parseMotionFile walks the bytes once with a single
 * position, first the frames and then the names, and stops at the first truncation with its place
 * noted. readDanceInfo then replaces the name-table index in each element by a layer id, which has
 * to wait until the parse is done because the names come after the frames that refer to them.
 */
#include "character/motion.h"

#include <cstring>

namespace {

// Builds the bits by shifts, so the host's byte order does not matter: 00 00 80 3F gives
// 0x3F800000, which is 1.0.
float readFloatLE(const unsigned char* p) {
    uint32_t bits = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
                    static_cast<uint32_t>(p[3]) << 24;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

bool Matrix::operator==(const Matrix& o) const {
    for (int i = 0; i < 9; ++i)
        if (m[i] != o.m[i]) return false;
    return true;
}

MotionInfo* MotionInfo::create() {
    auto* motion = new MotionInfo();
    motion->autorelease();
    return motion;
}

MotionFileContents parseMotionFile(const unsigned char* data, size_t length) {
    MotionFileContents out;
    out.names.reserve(42);
    if (!data) length = 0;
    size_t pos = 0;
    auto note = [&out](size_t offset, const char* what) {
        out.problemOffset = offset;
        out.problem = what;
    };
    if (length == 0) return out;

    for (;;) {
        MotionFrame frame;
        for (;;) {
            if (pos >= length) {
                note(pos, "data ends before the 0 byte that closes the frame");
                return out;
            }
            size_t recordStart = pos;
            unsigned n = data[pos++];
            if (n == 0) break;
            // The n byte is already consumed, so 24 bytes must remain. pos never exceeds length,
            // so the subtraction cannot wrap.
            if (length - pos < kMotionRecordSize - 1) {
                note(recordStart, "data ends inside a record");
                return out;
            }
            const unsigned char* f = data + pos;
            frame.emplace_back(static_cast<int>(n) - 1,
                               Matrix::affine(readFloatLE(f), readFloatLE(f + 4), readFloatLE(f + 8),
                                              readFloatLE(f + 12), readFloatLE(f + 16), readFloatLE(f + 20)));
            pos += kMotionRecordSize - 1;
        }
        if (frame.empty()) break;
        out.frames.push_back(std::move(frame));
    }

    while (pos < length) {
        size_t entryStart = pos;
        size_t n = data[pos++];
        if (length - pos < n) {
            note(entryStart, "data ends inside a name");
            return out;
        }
        // A length byte of 0 adds an empty name, which still takes up an index and keeps the later
        // ones in step.
        out.names.emplace_back(reinterpret_cast<const char*>(data + pos), n);
        pos += n;
    }
    return out;
}

MotionInfo* readDanceInfo(const unsigned char* data, size_t length,
                          const std::function<int(const std::string&)>& layerIdOfName) {
    MotionFileContents contents = parseMotionFile(data, length);

    std::vector<int> idOfEntry;
    idOfEntry.reserve(contents.names.size());
    for (const std::string& name : contents.names) idOfEntry.push_back(layerIdOfName(name));

    auto* motion = new MotionInfo();
    motion->m_frames = std::move(contents.frames);
    for (MotionFrame& frame : motion->m_frames)
        for (MotionElement& element : frame) {
            // A record byte of 3 was stored as index 2; if the table holds just two names, the
            // element gets layer 0.
            size_t entry = static_cast<size_t>(element.first);
            element.first = entry < idOfEntry.size() ? idOfEntry[entry] : 0;
        }
    return motion;
}
