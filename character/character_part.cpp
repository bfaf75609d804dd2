/*
 * Holds the pixels and quads of loaded character parts and keeps recently used parts in memory. An
 * image is narrowed to 16 bits per pixel on its way into a part. The cache pairs a list in recency
 * order with a map from name to list position, so each insertion or removal has to change both,
 * together with the count.
 */
#include "character/character_part.h"

#include <cstring>

#include "engine/textures/image.h"

namespace {

// Colours are already premultiplied by the decoder; only the channels are narrowed.
ve::Image* toRgba4444(ve::Image* image) {
    const size_t count = static_cast<size_t>(image->getWidth()) * static_cast<size_t>(image->getHeight());
    const bool hasAlpha = image->getLayout() == ve::Image::Layout::kRGBA8888;
    const size_t bpp = image->bytesPerPixel();
    // The loop reads count * bpp bytes, so a shorter buffer gives null, and setImage then leaves
    // the part without an image.
    if (image->getDataLength() < count * bpp) return nullptr;
    std::vector<uint8_t> out(count * 2);
    const uint8_t* p = image->getData();
    for (size_t i = 0; i < count; ++i, p += bpp) {
        const unsigned a = hasAlpha ? p[3] : 255u;
        // Red lands in the top four bits and alpha in the lowest: (255, 128, 0) with alpha 255
        // becomes 0xF80F.
        const uint16_t px =
            static_cast<uint16_t>(((p[0] >> 4) << 12) | ((p[1] >> 4) << 8) | ((p[2] >> 4) << 4) | (a >> 4));
        std::memcpy(out.data() + 2 * i, &px, 2);
    }
    auto* converted = new ve::Image();
    if (!converted->initWithRawData(out.data(), out.size(), image->getWidth(), image->getHeight(),
                                    ve::Image::Layout::kRGBA4444, true)) {
        converted->release();
        return nullptr;
    }
    return converted;
}

}  // namespace

VornCharacterPart::VornCharacterPart() : m_quadList(new VornAtlasQuadList()) {}

VornCharacterPart::~VornCharacterPart() {
    ve::safeRelease(m_image);
    ve::safeRelease(m_quadList);
}

void VornCharacterPart::setImage(ve::Image* image) {
    ve::Image* kept = image;
    if (image && image->getLayout() != ve::Image::Layout::kRGBA4444) {
        kept = toRgba4444(image);
    } else {
        // A shared image needs its own reference, while a converted one already carries the
        // reference it was created with. Retaining before the release below also keeps the image
        // alive when it is set twice.
        ve::safeRetain(kept);
    }
    ve::safeRelease(m_image);
    m_image = kept;
}

size_t VornCharacterPart::imageBytes() const { return m_image ? m_image->getDataLength() : 0; }

VornCharacterPart* VornCharacterPartCache::get(const std::string& name) {
    auto it = m_index.find(name);
    if (it == m_index.end()) return nullptr;
    // Splicing moves the node without invalidating its iterator, so the map entry stays correct.
    m_lru.splice(m_lru.begin(), m_lru, it->second);
    return it->second->second;
}

void VornCharacterPartCache::add(const std::string& name, VornCharacterPart* part) {
    if (!part) return;
    part->retain();  // before a release below could free it, if it is the part already cached
    auto existing = m_index.find(name);
    if (existing != m_index.end()) {
        existing->second->second->release();
        m_lru.erase(existing->second);
        m_index.erase(existing);
        --m_count;
    }
    m_lru.emplace_front(name, part);
    m_index[name] = m_lru.begin();
    ++m_count;
    while (m_count > kCapacity) {
        Entry& last = m_lru.back();
        last.second->release();
        // The key is read from the node itself, so this must come before pop_back.
        m_index.erase(last.first);
        m_lru.pop_back();
        --m_count;
    }
    dumpCacheStats();
}

void VornCharacterPartCache::clear() {
    std::list<Entry> entries;
    // The cache is already empty when the releases below run part destructors.
    entries.swap(m_lru);
    m_index.clear();
    m_count = 0;
    for (Entry& e : entries) e.second->release();
}

std::vector<std::string> VornCharacterPartCache::names() const {
    std::vector<std::string> out;
    for (const Entry& e : m_lru) out.push_back(e.first);
    return out;
}

size_t VornCharacterPartCache::imageBytes() const {
    size_t total = 0;
    for (const Entry& e : m_lru) total += e.second->imageBytes();
    return total;
}

EffectScale effectScaleOf(const std::string& name) {
    // Names not listed keep scale 1; a 30-pixel-wide "effect/Z" picture becomes 100 units wide.
    if (name == "effect/Z" || name == "effect/shadow") return {10.0f / 3.0f, 10.0f / 3.0f};
    if (name == "effect/heung") return {2.5f, 2.5f};
    if (name == "effect/speechbubble") return {2.0f, 2.0f};
    if (name == "effect/fork" || name == "effect/fork1" || name == "effect/annoyed")
        return {10.0f / 7.0f, 10.0f / 7.0f};
    if (name == "effect/suggestion") return {4.0f / 3.0f, 4.0f / 3.0f};
    if (name == "effect/mop2") return {16.0f, 1.0f};
    return {};
}
