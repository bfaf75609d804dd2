#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <vector>

// The game-wide catalogue of layer names. A layer's id is its index in the list; when the
// list is read from text, entry 0 is the empty name, so id 0 means "no layer".
//
// Text format: lines end at LF (the last one needs none); each line is trimmed of leading and
// trailing white space (isspace), empty lines are skipped, every other line is the next name.
// A file may be plain or gzip; a compressed buffer may be a zlib or a gzip stream.
class VornCharacterLayerList {
public:
    // Empty: no entries at all, not even entry 0.
    VornCharacterLayerList() = default;
    VornCharacterLayerList(const char* const* names, int count);
    explicit VornCharacterLayerList(const std::string& path);

    // Exactly the given names, in order and unchanged (no entry 0, no trimming).
    void load(const char* const* names, int count);
    // Entry 0 followed by the names in the file. The path is used as it is (the caller
    // resolves it); a file that cannot be opened reads as an empty one.
    void load(const std::string& path);
    // Entry 0 followed by the names in `length` bytes of text.
    void loadBuffer(const char* data, size_t length);
    // Inflates a zlib or gzip stream and reads the text. On failure the error is logged and
    // the list keeps what it held; returns whether the stream was read.
    bool loadCompressedBuffer(const unsigned char* data, size_t length);

    // Rebuilds the name-to-id map; a name listed twice maps to its later id.
    void initializeNameToIndex();

    // Entries including entry 0.
    int getLayerCount() const { return static_cast<int>(m_names.size()); }
    // The name of an id; the empty name for an id outside 0 .. count - 1.
    std::string getLayerName(int id) const;
    // 0 when the name is not in the list.
    int getLayerIdFromName(const std::string& name) const;
    const std::vector<std::string>& names() const { return m_names; }

private:
    void beginText();
    void addLine(const char* begin, const char* end);
    void readFile(const std::string& path);

    std::vector<std::string> m_names;
    std::map<std::string, int> m_nameToIndex;
};
