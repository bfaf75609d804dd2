#pragma once
#include <string>
#include <vector>

#include "engine/textures/texture2d.h"
#include "engine/textures/texture_cache.h"
#include "tests/engine/render/render_fixture.h"

namespace vorn::test {

// A texel of a coordinate picture; (-1, -1) where none shows.
struct Texel {
    int x = -1, y = -1;
    bool operator==(const Texel& o) const { return x == o.x && y == o.y; }
    friend std::ostream& operator<<(std::ostream& os, const Texel& t) {
        return os << "texel(" << t.x << ", " << t.y << ")";
    }
};

// Widgets drawn into the pbuffer (128 x 128, one world point per pixel) from pictures in the
// test's package.
class WidgetTest : public RenderTest {
protected:
    // An opaque picture (at most 31 x 31) whose every texel tells its own coordinates,
    // (8x + 4, 8y + 4, 128) with y down; its texture samples nearest, so every window pixel
    // shows exactly one texel.
    std::string addCoordinatePng(const std::string& name, int w, int h) {
        std::vector<uint8_t> px;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                px.insert(px.end(), {static_cast<uint8_t>(8 * x + 4), static_cast<uint8_t>(8 * y + 4), 128, 255});
        addPng(name, w, h, px);
        ve::TextureCache::getInstance()->addImage(name)->setAliasTexParameters();
        return name;
    }

    std::string addSolidPng(const std::string& name, int w, int h, ve::Color4B c) {
        std::vector<uint8_t> px;
        for (int i = 0; i < w * h; ++i) px.insert(px.end(), {c.r, c.g, c.b, c.a});
        return addPng(name, w, h, px);
    }

    // The coordinate texel shown at window pixel (x, y), y up.
    Texel texelAt(int x, int y) const {
        ve::Color4B c = pixelAt(x, y);
        if (c.b < 120 || c.b > 136) return Texel();
        return Texel{(c.r - 4 + 3) / 8, (c.g - 4 + 3) / 8};
    }
};

}  // namespace vorn::test
