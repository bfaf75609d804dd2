#pragma once
#include <cstddef>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "character/character_quad.h"
#include "engine/base/ref.h"

namespace ve {
class Image;
}

// The quads of one part, by layer id. Atlases point into m_quads, so a list must stay alive
// and unchanged while an atlas holds it.
class VornAtlasQuadList : public ve::Ref {
public:
    VornAtlasQuadList() = default;
    std::map<int, CharacterQuad> m_quads;

    const CharacterQuad* find(int layerId) const {
        auto it = m_quads.find(layerId);
        return it == m_quads.end() ? nullptr : &it->second;
    }

protected:
    ~VornAtlasQuadList() override = default;
};

// One part file: its decoded pixels (16-bit 4-4-4-4, kept so atlases can be refilled after a
// context loss) and one quad per layer it shows.
class VornCharacterPart : public ve::Ref {
public:
    // An empty part with an empty quad list; the caller owns the one reference.
    VornCharacterPart();

    // Takes one reference on the image. The pixels are turned into 4-4-4-4 when the image
    // came in another layout, so the atlas can always copy them as they are.
    void setImage(ve::Image* image);
    ve::Image* getImage() const { return m_image; }
    VornAtlasQuadList* getQuadList() const { return m_quadList; }
    // Bytes of pixels held.
    size_t imageBytes() const;

protected:
    ~VornCharacterPart() override;

private:
    ve::Image* m_image = nullptr;
    VornAtlasQuadList* m_quadList = nullptr;
};

// The loaded parts, at most 44, the least recently used one evicted first. Each entry holds
// one reference on its part. Main thread only.
class VornCharacterPartCache {
public:
    static constexpr unsigned kCapacity = 44;

    VornCharacterPartCache() = default;
    ~VornCharacterPartCache() { clear(); }
    VornCharacterPartCache(const VornCharacterPartCache&) = delete;
    VornCharacterPartCache& operator=(const VornCharacterPartCache&) = delete;

    // Null when not cached; a hit becomes the most recently used. Adds no reference.
    VornCharacterPart* get(const std::string& name);
    // Replaces a part cached under the same name, then evicts down to the capacity.
    void add(const std::string& name, VornCharacterPart* part);
    void clear();
    // Hook called after every add; prints nothing.
    void dumpCacheStats() {}

    unsigned size() const { return m_count; }
    // Without touching the recency order.
    bool contains(const std::string& name) const { return m_index.count(name) != 0; }
    // Most recently used first.
    std::vector<std::string> names() const;
    // Pixel bytes of every cached part.
    size_t imageBytes() const;

private:
    using Entry = std::pair<std::string, VornCharacterPart*>;
    unsigned m_count = 0;
    std::list<Entry> m_lru;
    std::map<std::string, std::list<Entry>::iterator> m_index;
};

// Effect pictures (slot 5) are drawn larger than they are stored, by layer name.
struct EffectScale {
    float x = 1, y = 1;
};
EffectScale effectScaleOf(const std::string& layerName);
