/*
 * Loads parts and motions on first use and keeps them for every character, along with the layer
 * list, the placements of run-time pictures and one fixed index table. Layer names are turned into
 * ids while parts, motions and placements are being read, and the results are stored by id. The
 * layer list therefore has to be loaded before any of them. Cached objects are reference counted,
 * and removeUnusedParts gives memory back when asked.
 */
#include "character/character_system.h"

#include "character/adhoc_layer_list.h"
#include "character/atlas_layout.h"
#include "character/cut_list.h"
#include "engine/base/log.h"
#include "engine/files/file_utils.h"
#include "engine/textures/image.h"
#include "engine/textures/texture_cache.h"

VornCharacterSystem* VornCharacterSystem::sharedSystem() {
    static VornCharacterSystem system;
    return &system;
}

VornCharacterSystem::VornCharacterSystem() : m_indices(6 * kMaxDrawQuads) {
    // Quad k owns vertices 4k to 4k + 3, so k = 1 yields 4, 5, 6, 7, 6, 5. The largest index is 4
    // * 99 + 3 = 399, well within 16 bits.
    for (int k = 0; k < kMaxDrawQuads; ++k) {
        const auto base = static_cast<uint16_t>(4 * k);
        const uint16_t six[6] = {base,
                                 static_cast<uint16_t>(base + 1),
                                 static_cast<uint16_t>(base + 2),
                                 static_cast<uint16_t>(base + 3),
                                 static_cast<uint16_t>(base + 2),
                                 static_cast<uint16_t>(base + 1)};
        for (int i = 0; i < 6; ++i) m_indices[static_cast<size_t>(6 * k + i)] = six[i];
    }
    installTextureFailureHandler();
}

VornCharacterSystem::~VornCharacterSystem() {
    ve::TextureCache::getInstance()->setTextureFailureHandler(nullptr);  // it would call back into this
    m_partCache.clear();
    // Only the cache's own reference goes; a motion still retained by a character outlives the
    // system.
    for (auto& entry : m_danceInfos) entry.second->release();
    m_danceInfos.clear();
}

void VornCharacterSystem::installTextureFailureHandler() {
    ve::TextureCache::getInstance()->setTextureFailureHandler([] { sharedSystem()->removeUnusedParts(); });
}

bool VornCharacterSystem::loadLayerList(const std::string& path) {
    m_layerList.load(path);
    return getLayerCount() > 0;
}

bool VornCharacterSystem::loadLayerListBuffer(const char* data, size_t length) {
    m_layerList.loadBuffer(data, length);
    return getLayerCount() > 0;
}

bool VornCharacterSystem::loadLayerListCompressedBuffer(const unsigned char* data, size_t length) {
    m_layerList.loadCompressedBuffer(data, length);
    // This reports the state of the list, not of the load: a stream that does not inflate still
    // returns true when the previous list had entries.
    return getLayerCount() > 0;
}

bool VornCharacterSystem::loadAdhocLayerList(const char* data, size_t length, const std::string& chunkName) {
    VornCharacterAdhocLayerList list;
    // A failed load returns before any placement is touched.
    if (!list.load(data, length, chunkName)) return false;
    for (const VornCharacterAdhocLayer& layer : list.layers())
        addAtlasImageSlot(layer.name, layer.canvas, layer.offset, layer.rotated);
    return true;
}

bool VornCharacterSystem::loadAdhocLayerList(const std::string& path) {
    VornCharacterAdhocLayerList list;
    if (!list.load(path)) return false;
    for (const VornCharacterAdhocLayer& layer : list.layers())
        addAtlasImageSlot(layer.name, layer.canvas, layer.offset, layer.rotated);
    return true;
}

void VornCharacterSystem::addAtlasImageSlot(const std::string& layerName, const std::string& canvasName,
                                            const ve::Vec2& offset, bool rotated) {
    VornAtlasImagePlacement placement;
    // This can load the part "effect" from its file. When the canvas has no quad, the offset alone
    // becomes the position.
    placement.position = getEffectImagePosition(canvasName) + offset;
    placement.rotated = rotated;
    m_placements[getLayerIdFromName(layerName)] = placement;
}

ve::Vec2 VornCharacterSystem::getEffectImagePosition(const std::string& layerName) {
    VornCharacterPart* effect = getVornCharacterPart(kEffectSlot, "effect");
    if (!effect) return {};
    const CharacterQuad* quad = effect->getQuadList()->find(getLayerIdFromName(layerName));
    if (!quad) return {};
    // Turns the stored fraction back into atlas pixels: u = 0.25 gives 0.25 * 512 = 128.
    return {quad->first.u * kAtlasSize, quad->first.v * kAtlasSize};
}

const VornAtlasImagePlacement* VornCharacterSystem::findPlacement(int layerId) const {
    auto it = m_placements.find(layerId);
    return it == m_placements.end() ? nullptr : &it->second;
}

VornCharacterPart* VornCharacterSystem::getVornCharacterPart(int slot, const std::string& name) {
    if (VornCharacterPart* cached = m_partCache.get(name)) return cached;
    VornCharacterPart* part = loadPart(slot, name);
    if (!part) return nullptr;
    // The cache takes its own reference before the loader's is released; the other order would
    // free the part. The new entry sits at the front of the list, so the eviction inside add
    // cannot remove it, and the returned pointer stays valid until a later eviction or clear.
    m_partCache.add(name, part);
    part->release();
    return part;
}

VornCharacterPart* VornCharacterSystem::loadPart(int slot, const std::string& name) {
    const std::string path = "charAtlas/" + name + ".png";
    auto* part = new VornCharacterPart();
    auto* image = new ve::Image();
    const bool decoded = image->initWithImageFile(path);
    if (!decoded) {
        ve::log("load image failed: %s", path.c_str());
        image->release();
        part->release();
        return nullptr;
    }
    part->setImage(image);
    // The part now holds its own reference or a converted copy, so the local one is dropped.
    image->release();

    // Ids are checked against the list as it stands now. With an empty list every entry is
    // skipped, and the cached part stays without quads until it is loaded again.
    const int layerCount = getLayerCount();
    std::map<int, CharacterQuad>& quads = part->getQuadList()->m_quads;
    for (const CutListEntry& entry : parseCutList(part->getImage() ? part->getImage()->getAtlasText() : "")) {
        // Atlases keep one quad slot per layer of the list; an id beyond it has nowhere to go.
        if (entry.layer < 0 || entry.layer >= layerCount) {
            ve::log("[CharacterSystem] %s: layer id %d is not in the layer list", path.c_str(), entry.layer);
            continue;
        }
        CharacterQuad quad;
        if (slot == kEffectSlot) {
            // The scale follows the name of each layer, not of the part, so one effect file can
            // mix several scales.
            EffectScale scale = effectScaleOf(getLayerName(entry.layer));
            quad = effectQuad(entry, scale.x, scale.y);
        } else {
            quad = partQuad(entry);
        }
        quads.emplace(entry.layer, quad);  // a layer named twice keeps its first quad
    }
    return part;
}

MotionInfo* VornCharacterSystem::getDanceInfo(const std::string& name) {
    auto it = m_danceInfos.find(name);
    if (it != m_danceInfos.end()) return it->second;
    std::vector<uint8_t> bytes = ve::FileUtils::getInstance()->getFileData("ani/" + name);
    MotionInfo* motion = readDanceInfo(bytes.data(), bytes.size());
    // The map takes over the reference returned by the reader, hence no release here. A motion
    // without frames is cached too, so an unreadable file is not read again on each request.
    m_danceInfos.emplace(name, motion);
    return motion;
}

MotionInfo* VornCharacterSystem::readDanceInfo(const unsigned char* data, size_t length) const {
    // The leading :: selects the free function; inside this class the plain name would find the
    // members instead.
    return ::readDanceInfo(data, length, [this](const std::string& layer) { return getLayerIdFromName(layer); });
}

void VornCharacterSystem::removeUnusedParts() {
    // Parts retained elsewhere survive, the others are freed at once. Since a failed texture
    // creation also leads here, a part pointer kept across one needs its own reference.
    m_partCache.clear();
    ve::releaseEntriesHeldOnlyHere(m_danceInfos);
}
