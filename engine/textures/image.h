#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/ref.h"

namespace ve {

// A decoded picture in memory: PNG (with the game's text chunks) or JPEG.
// Decoding never touches GL, so the texture cache's worker thread may use it.
class Image : public Ref {
public:
    enum class Format { kUnknown, kPng, kJpeg };
    // How the pixels are laid out in getData(): rows top first, packed.
    enum class Layout {
        kRGB888,    // 3 bytes per pixel
        kRGBA8888,  // 4 bytes per pixel, r first
        kRGBA4444,  // one native-endian uint16 per pixel: (r4 << 12) | (g4 << 8) | (b4 << 4) | a4
        kA8,        // 1 byte per pixel, alpha only (rendered text): drawn in the vertex colour
    };

    // An empty image (autoreleased).
    static Image* create();
    // Plain construction for threads without an autorelease pool; the caller owns one reference.
    Image() = default;

    // By the file name's extension (case-insensitive); kUnknown for anything else.
    static Format formatFromName(const std::string& name);
    // By the leading signature bytes.
    static Format formatFromSignature(const uint8_t* data, size_t length);

    // Reads the file through FileUtils (so patched copies win) and decodes it by its name.
    bool initWithImageFile(const std::string& name);
    // kUnknown: the format is taken from the signature.
    bool initWithImageData(const uint8_t* data, size_t length, Format format);
    bool initWithImageData(const std::vector<uint8_t>& bytes, Format format) {
        return initWithImageData(bytes.data(), bytes.size(), format);
    }
    // Pixels produced elsewhere (rendered or generated), copied in.
    bool initWithRawData(const uint8_t* pixels, size_t length, int width, int height, Layout layout,
                         bool premultiplied);

    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    Layout getLayout() const { return m_layout; }
    size_t bytesPerPixel() const { return bytesPerPixel(m_layout); }
    static size_t bytesPerPixel(Layout layout);
    bool hasAlpha() const { return m_layout != Layout::kRGB888; }
    // True when the colours are multiplied by alpha (decoded that way or marked so).
    bool isPremultiplied() const { return m_premultiplied; }
    const uint8_t* getData() const { return m_data.data(); }
    size_t getDataLength() const { return m_data.size(); }
    const std::vector<uint8_t>& data() const { return m_data; }

    // Texts of the PNG chunks the game reads; empty when the chunk is absent.
    const std::string& getAtlasText() const { return m_atlasText; }              // "VORN_Atlas"
    const std::string& getHitTestText() const { return m_hitTestText; }          // "VORN_HitTest"
    const std::string& getDesiredFormatText() const { return m_desiredFormat; }  // "VORN_DesiredFormat"
    // A "VORN_PremultipliedAlpha" chunk was present (its text does not matter).
    bool isMarkedPremultiplied() const { return m_markedPremultiplied; }

protected:
    ~Image() override = default;  // reference counted: never on the stack

private:
    void reset();
    bool decodePng(const uint8_t* data, size_t length);
    bool decodeJpeg(const uint8_t* data, size_t length);

    int m_width = 0, m_height = 0;
    Layout m_layout = Layout::kRGBA8888;
    bool m_premultiplied = false;
    std::vector<uint8_t> m_data;
    std::string m_atlasText;
    std::string m_hitTestText;
    std::string m_desiredFormat;
    bool m_markedPremultiplied = false;
};

}  // namespace ve
