#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "character/character_part.h"
#include "character/layer_list.h"
#include "character/motion.h"
#include "engine/base/geometry.h"

// Where a run-time picture of a layer is drawn in every character atlas.
struct VornAtlasImagePlacement {
    ve::Vec2 position;     // top-left corner, atlas pixels
    bool rotated = false;  // stored turned by a quarter turn
};

// Everything characters share: the layer list, the part cache, the motion cache, the
// placements of run-time pictures and the index table every character draws from.
// One per process; main thread only.
class VornCharacterSystem {
public:
    // Quads one character can draw: the index table covers this many.
    static constexpr int kMaxDrawQuads = 100;

    static VornCharacterSystem* sharedSystem();

    // The path is used as it is. True when the list then holds at least one entry.
    bool loadLayerList(const std::string& path);
    bool loadLayerListBuffer(const char* data, size_t length);
    // A zlib or gzip stream; a stream that does not inflate keeps the previous list.
    bool loadLayerListCompressedBuffer(const unsigned char* data, size_t length);

    int getLayerCount() const { return m_layerList.getLayerCount(); }
    std::string getLayerName(int id) const { return m_layerList.getLayerName(id); }
    int getLayerIdFromName(const std::string& name) const { return m_layerList.getLayerIdFromName(name); }
    const VornCharacterLayerList& layerList() const { return m_layerList; }

    // Reads an ad hoc layer list and records a placement for each of its entries (a later
    // entry for a layer replaces the earlier placement). Returns the load result.
    bool loadAdhocLayerList(const char* data, size_t length, const std::string& chunkName);
    bool loadAdhocLayerList(const std::string& path);
    // The placement of `layerName`: the atlas position of the effect layer `canvasName` plus `offset`.
    void addAtlasImageSlot(const std::string& layerName, const std::string& canvasName, const ve::Vec2& offset,
                           bool rotated);
    // Top-left corner, in atlas pixels, of an effect layer's picture; (0, 0) when the part
    // "effect" has no quad for it.
    ve::Vec2 getEffectImagePosition(const std::string& layerName);
    // Null when the layer has no placement.
    const VornAtlasImagePlacement* findPlacement(int layerId) const;
    const std::map<int, VornAtlasImagePlacement>& placements() const { return m_placements; }

    // "charAtlas/<name>.png" from the cache or its file; null (logged) when it does not load.
    // The cache owns the result: retain it to keep it beyond the current call. The cache key is
    // the name alone: a part first loaded for slot 5 keeps its effect scaling for every slot.
    VornCharacterPart* getVornCharacterPart(int slot, const std::string& name);
    VornCharacterPartCache& partCache() { return m_partCache; }

    // The motion "ani/<name>", read on first use and cached. The cache owns the result;
    // a character retains the motion it shows. A file that cannot be read gives a motion
    // without frames.
    MotionInfo* getDanceInfo(const std::string& name);
    // A new motion (one reference, the caller's) with layer names resolved through the list.
    MotionInfo* readDanceInfo(const unsigned char* data, size_t length) const;
    bool hasDanceInfo(const std::string& name) const { return m_danceInfos.count(name) != 0; }

    // Empties the part cache and drops every cached motion nobody else holds. Called on
    // memory pressure, when the app goes to the background, and by the texture cache when a
    // texture cannot be made.
    void removeUnusedParts();

    // Six indices per quad: 4k, 4k+1, 4k+2, 4k+3, 4k+2, 4k+1, for kMaxDrawQuads quads.
    const void* GetIndexBuffer() const { return m_indices.data(); }
    const std::vector<uint16_t>& indices() const { return m_indices; }

    // The texture cache calls removeUnusedParts when a texture cannot be made. Done when the
    // system is made; again here after the texture cache was replaced.
    void installTextureFailureHandler();

private:
    VornCharacterSystem();
    ~VornCharacterSystem();
    VornCharacterSystem(const VornCharacterSystem&) = delete;
    VornCharacterSystem& operator=(const VornCharacterSystem&) = delete;

    VornCharacterPart* loadPart(int slot, const std::string& name);

    VornCharacterPartCache m_partCache;
    std::map<std::string, MotionInfo*> m_danceInfos;  // each holds one reference
    VornCharacterLayerList m_layerList;
    std::vector<uint16_t> m_indices;
    std::map<int, VornAtlasImagePlacement> m_placements;
};
