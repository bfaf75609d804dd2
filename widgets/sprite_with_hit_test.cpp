/*
 * Loads PNG sprites with a coarse mask of solid cells and tells whether a world point lies on a
 * solid one. The first load of a file decodes its image and stores the mask in a static map; later
 * loads take the mask from there and use the ordinary sprite loading. A query goes from world to
 * node space, undoes the flips, turns y downward and rounds to a pixel, which the mask reduces to
 * a cell and then to one bit.
 */
#include "widgets/sprite_with_hit_test.h"

#include <cmath>

#include "engine/files/file_utils.h"
#include "engine/textures/image.h"
#include "engine/textures/texture_cache.h"

std::map<std::string, SprHitTest> SpriteWithHitTest::ms_hitTestMap;

// A leftover of three pixels earns a further cell, one or two do not: width 67 gives 68 >> 2 = 17
// cells, width 66 gives 67 >> 2 = 16.
SprHitTest::SprHitTest(int pictureWidth, int pictureHeight, const std::string& text)
    : m_width(static_cast<int>((static_cast<unsigned>(pictureWidth) + 1) >> 2)),
      m_height(static_cast<int>((static_cast<unsigned>(pictureHeight) + 1) >> 2)) {
    if (text.empty()) return;
    const size_t n = text.size();
    // Rounded up to whole bytes: 9 characters carry 63 bits and take 8 bytes.
    m_bits.assign((7 * n + 7) / 8, 0);
    for (size_t i = 0; i < n; ++i) {
        const auto byte = static_cast<uint8_t>(text[i]);
        for (unsigned j = 0; j < 7; ++j) {
            if (!(byte & (1u << j))) continue;
            // Characters follow each other without gaps, so bit 1 of character 1 is mask bit 8,
            // the lowest bit of byte 1.
            const size_t k = 7 * i + j;
            m_bits[k / 8] = static_cast<uint8_t>(m_bits[k / 8] | (1u << (k % 8)));
        }
    }
}

bool SprHitTest::hitTest(int x, int y) const {
    // Truncating division: x from -5 to 1 is cell 0, so a touch just left of the edge counts.
    const int cx = (x + 2) / 4, cy = (y + 2) / 4;
    if (cx < 0 || cx >= m_width || cy < 0 || cy >= m_height) return false;
    if (m_bits.empty()) return true;
    // With 16 cells per row, cell (3, 2) is bit 35: byte 4, bit 3.
    const size_t k = static_cast<size_t>(cx) + static_cast<size_t>(m_width) * static_cast<size_t>(cy);
    if (k / 8 >= m_bits.size()) return false;
    return (m_bits[k / 8] >> (k % 8)) & 1u;
}

SpriteWithHitTest* SpriteWithHitTest::spriteWithFile(const char* path) {
    if (!path) return nullptr;
    auto* sprite = new SpriteWithHitTest();
    return ve::autoreleasedIfInit(sprite, sprite->initWithFile(path));
}

bool SpriteWithHitTest::initWithFile(const char* path) {
    if (!path) return false;
    // One mask per file, whichever name (relative or full) it was asked for by.
    const std::string key = ve::FileUtils::getInstance()->fullPathForFilename(path);
    auto found = ms_hitTestMap.find(key);
    if (found != ms_hitTestMap.end()) {
        m_hitTest = &found->second;
        return Sprite::initWithFile(std::string(path));
    }
    bool read = false;
    const std::vector<uint8_t> bytes = ve::FileUtils::getInstance()->getFileData(key, &read);
    if (!read) return false;
    ve::Image* image = ve::Image::create();
    if (!image->initWithImageData(bytes, ve::Image::Format::kPng)) return false;
    ve::Texture2D* texture = ve::TextureCache::getInstance()->addUIImage(image, path);
    if (!texture || !initWithTexture(texture)) return false;
    // Stored only once the texture is in place, so a failed load leaves no entry and the next
    // attempt reads the file again.
    m_hitTest = &ms_hitTestMap.emplace(key, SprHitTest(image->getWidth(), image->getHeight(), image->getHitTestText()))
                     .first->second;
    return true;
}

bool SpriteWithHitTest::hitTest(const ve::Vec2& point) const {
    if (!m_hitTest) return false;
    ve::Vec2 p = convertToNodeSpace(point);
    const ve::Size& size = getContentSize();
    // The mask describes the unflipped picture, so the point is mirrored back: at width 100, x 30
    // becomes 70.
    if (isFlipX()) p.x = size.width - p.x;
    if (isFlipY()) p.y = size.height - p.y;
    const int x = static_cast<int>(std::floor(p.x + 0.5f));
    // Node y grows upward, mask rows downward: at height 64, a point at y 60 is pixel row 4.
    const int y = static_cast<int>(std::floor(size.height - p.y + 0.5f));
    return m_hitTest->hitTest(x, y);
}
