/*
 * Fills a numbered list of names from an array, a file, a text buffer or a compressed buffer, and
 * looks names and ids up in both directions. The text routes start with beginText, which puts in
 * entry 0, pass their lines through addLine and end with initializeNameToIndex. A compressed
 * buffer is first inflated whole by inflateAll and then takes the loadBuffer route. Ids are
 * positions in m_names and m_nameToIndex is derived from them, so a change to the list needs a
 * rebuild of the map.
 */
#include "character/layer_list.h"

#include <zlib.h>

#include <cctype>
#include <climits>
#include <cstring>

#include "engine/base/log.h"

namespace {

constexpr int kGzipPieceSize = 64;
constexpr size_t kInflateWindow = 16384;

const char* zlibErrorText(int code) {
    switch (code) {
        case Z_VERSION_ERROR: return "zlib version mismatch";
        case Z_MEM_ERROR: return "out of memory";
        case Z_DATA_ERROR: return "invalid or imcomplete deflate data";
        case Z_STREAM_ERROR: return "invalid compression level";
        case Z_ERRNO: return "error reading buffer";
        default: return "unknown";
    }
}

// std::isspace is undefined for negative values other than EOF, so bytes from 0x80 up, as in UTF-8
// names, are made unsigned first.
bool isSpace(char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; }

// Inflates a zlib or gzip stream (detected from its header) into `out`.
// Returns Z_OK when the stream end was reached, a zlib error code otherwise.
int inflateAll(const unsigned char* data, size_t length, std::vector<unsigned char>& out) {
    z_stream stream{};
    int rc = inflateInit2(&stream, 15 + 32);
    if (rc != Z_OK) return rc;

    // zlib counts input in 32-bit units; longer input is handed over in slices.
    size_t remaining = data ? length : 0;
    // Hands over a slice only once zlib has used up the last one; length - remaining is the offset
    // of the first byte not yet handed over.
    auto feed = [&] {
        if (stream.avail_in == 0 && remaining > 0) {
            uInt slice = remaining > UINT_MAX ? UINT_MAX : static_cast<uInt>(remaining);
            stream.next_in = const_cast<Bytef*>(data + (length - remaining));
            stream.avail_in = slice;
            remaining -= slice;
        }
    };
    feed();

    unsigned char window[kInflateWindow];
    do {
        do {
            stream.next_out = window;
            stream.avail_out = kInflateWindow;
            // Z_BUF_ERROR is not a failure here: it comes back when the output had just filled the
            // window and nothing more was waiting, and it adds no bytes.
            rc = inflate(&stream, Z_NO_FLUSH);
            if (rc == Z_NEED_DICT) rc = Z_DATA_ERROR;
            if (rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
                inflateEnd(&stream);
                return rc;
            }
            out.insert(out.end(), window, window + (kInflateWindow - stream.avail_out));
        } while (stream.avail_out == 0);
        if (rc == Z_STREAM_END) break;
        feed();
    } while (stream.avail_in > 0);

    inflateEnd(&stream);
    // Input that runs out before the stream's end, empty input included, counts as bad data.
    return rc == Z_STREAM_END ? Z_OK : Z_DATA_ERROR;
}

}  // namespace

VornCharacterLayerList::VornCharacterLayerList(const char* const* names, int count) { load(names, count); }

VornCharacterLayerList::VornCharacterLayerList(const std::string& path) { load(path); }

void VornCharacterLayerList::load(const char* const* names, int count) {
    m_names.clear();
    for (int i = 0; i < count; ++i) m_names.emplace_back(names[i]);
    initializeNameToIndex();
}

void VornCharacterLayerList::load(const std::string& path) {
    beginText();
    readFile(path);
    initializeNameToIndex();
}

void VornCharacterLayerList::loadBuffer(const char* data, size_t length) {
    beginText();
    const char* end = data ? data + length : data;
    const char* line = data;
    // The text "a", LF, LF, " b" gives "a" id 1 and "b" id 2. Null data makes line equal end at
    // once and leaves just entry 0.
    while (line != end) {
        const char* lf = static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
        if (!lf) {
            addLine(line, end);
            break;
        }
        addLine(line, lf);
        line = lf + 1;
    }
    initializeNameToIndex();
}

bool VornCharacterLayerList::loadCompressedBuffer(const unsigned char* data, size_t length) {
    std::vector<unsigned char> text;
    // Inflating into a separate buffer comes before loadBuffer clears anything, which is what
    // keeps the old list on failure.
    int rc = inflateAll(data, length, text);
    if (rc != Z_OK) {
        ve::log("[CharacterSystem] layers zlib error: %s", zlibErrorText(rc));
        return false;
    }
    loadBuffer(reinterpret_cast<const char*>(text.data()), text.size());
    return true;
}

void VornCharacterLayerList::initializeNameToIndex() {
    m_nameToIndex.clear();
    for (size_t i = 0; i < m_names.size(); ++i) m_nameToIndex[m_names[i]] = static_cast<int>(i);
}

std::string VornCharacterLayerList::getLayerName(int id) const {
    if (id < 0 || id >= getLayerCount()) return std::string();
    return m_names[static_cast<size_t>(id)];
}

int VornCharacterLayerList::getLayerIdFromName(const std::string& name) const {
    auto it = m_nameToIndex.find(name);
    return it == m_nameToIndex.end() ? 0 : it->second;
}

void VornCharacterLayerList::beginText() {
    m_names.clear();
    m_names.reserve(256);
    m_names.emplace_back();
}

// Trimming also takes off the LF that readFile leaves on a line and the CR of a CRLF ending.
void VornCharacterLayerList::addLine(const char* begin, const char* end) {
    while (begin != end && isSpace(*begin)) ++begin;
    while (end != begin && isSpace(end[-1])) --end;
    if (begin != end) m_names.emplace_back(begin, end);
}

// The gzip reader reads plain files too. A line is gathered from pieces of at most 63 bytes
// until one ends with LF, so lines may be of any length.
void VornCharacterLayerList::readFile(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) return;
    char piece[kGzipPieceSize];
    std::string line;
    while (gzgets(file, piece, kGzipPieceSize)) {
        size_t n = std::strlen(piece);
        line.append(piece, n);
        // A line of 100 bytes plus LF comes as pieces of 63 and 38 bytes, and the second one
        // completes it.
        if (n > 0 && piece[n - 1] == '\n') {
            addLine(line.data(), line.data() + line.size());
            line.clear();
        }
    }
    addLine(line.data(), line.data() + line.size());
    // The message belongs to the open file, so it must be logged before gzclose. Names read before
    // the error stay in the list.
    int code = Z_OK;
    const char* message = gzerror(file, &code);
    if (code != Z_OK && code != Z_STREAM_END) ve::log("[CharacterSystem] layers read error: %s", message);
    gzclose(file);
}
