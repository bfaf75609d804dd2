// Lua face of Tile and TileBatchNode.
#include "engine/script/binding.h"
#include "engine/textures/texture2d.h"
#include "widgets/tile.h"
#include "widgets/tile_batch_node.h"
#include "widgets/widget_bindings.h"

namespace {

using namespace ve::lua;

// useBatchNode(batch or nil)
int useBatchNode(lua_State* L) {
    Tile* tile = checkObject<Tile>(L, 1);
    // Nil or a missing argument hands the tile a null batch, which is how a script detaches it
    // from one.
    tile->useBatchNode(lua_isnoneornil(L, 2) ? nullptr : checkObject<TileBatchNode>(L, 2));
    return 0;
}

// One record of a vertex table {x=, y=, r=, g=, b=, a=, u=, v=}; missing channels are 255.
TileVertex vertexAt(lua_State* L, int idx) {
    TileVertex v;
    v.x = static_cast<float>(rawNumberField(L, idx, "x"));
    v.y = static_cast<float>(rawNumberField(L, idx, "y"));
    v.u = static_cast<float>(rawNumberField(L, idx, "u"));
    v.v = static_cast<float>(rawNumberField(L, idx, "v"));
    // The two arrays are paired by position: channels[k] is the destination for names[k], so they
    // must keep the same order.
    uint8_t* channels[] = {&v.r, &v.g, &v.b, &v.a};
    const char* names[] = {"r", "g", "b", "a"};
    for (int k = 0; k < 4; ++k) {
        lua_pushstring(L, names[k]);
        // The key is already pushed here, so a relative idx would point one slot off. Callers must
        // pass an absolute index, as updateTriangles does with lua_gettop.
        lua_rawget(L, idx);
        // Writes only when a number is present, so an absent channel keeps the value TileVertex
        // starts with. Lua also counts a numeric string such as "128" as a number.
        if (lua_isnumber(L, -1)) *channels[k] = ValueOf<uint8_t>::get(L, -1);
        lua_pop(L, 1);
    }
    return v;
}

// updateTriangles({nine vertex tables}, slot): writes one slot of the buffer.
int updateTriangles(lua_State* L) {
    TileBatchNode* batch = checkObject<TileBatchNode>(L, 1);
    if (!lua_istable(L, 2)) argError(L, 2, "table of 9 vertices");
    // The cast drops a fraction, so 2.7 selects slot 2.
    const auto slot = static_cast<uint32_t>(checkNumber(L, 3));
    // A first pass checks the nine entries before one is converted, so a short or mixed table is
    // refused with the batch untouched. A missing entry reads as nil and fails the same test.
    for (int i = 1; i <= Tile::kVertexCount; ++i) {
        lua_rawgeti(L, 2, i);
        const bool ok = lua_istable(L, -1);
        // The answer is kept in ok, so the entry can be popped before the error is raised and the
        // stack stays level between turns.
        lua_pop(L, 1);
        if (!ok) argError(L, 2, "table of 9 vertices");
    }
    TileVertex vertices[Tile::kVertexCount];
    for (int i = 0; i < Tile::kVertexCount; ++i) {
        lua_rawgeti(L, 2, i + 1);
        // Lua counts from 1 and the array from 0: table entry 1 fills vertices[0]. The entry was
        // just pushed, so lua_gettop gives its absolute index.
        vertices[i] = vertexAt(L, lua_gettop(L));
        lua_pop(L, 1);
    }
    // The slot is written in one call once the nine vertices are converted; entries beyond the
    // ninth are ignored.
    batch->updateTriangles(vertices, slot);
    return 0;
}

// removeChildAtIndex(index [, cleanup = true]): the index counts from 0, as the atlas does.
int removeChildAtIndex(lua_State* L) {
    TileBatchNode* batch = checkObject<TileBatchNode>(L, 1);
    // Kept as a signed Lua number so that a negative value can be recognised before the conversion
    // to size_t.
    const lua_Number index = checkNumber(L, 2);
    const bool cleanup = optional(L, 3, true);
    // A negative index does nothing and raises no error. A fraction is dropped, so 1.9 removes
    // child 1.
    if (index >= 0) batch->removeChildAtIndex(static_cast<size_t>(index), cleanup);
    return 0;
}

// removeAllChildrenWithCleanup([cleanup = true])
int removeAllChildrenWithCleanup(lua_State* L) {
    checkObject<TileBatchNode>(L, 1)->removeAllChildrenWithCleanup(optional(L, 2, true));
    return 0;
}

}  // namespace

// Wrapped functions are those that take nil, a table or an optional argument; the others bind
// directly.
void openTileBindings(lua_State* L) {
    Class<Tile, ve::Node>(L, "Tile")
        .staticFunction<&Tile::create>("create")
        .staticFunction<&Tile::tileWithFile>("tileWithFile")
        .method<&Tile::draw>("draw")
        .method<&Tile::getTexture>("getTexture")
        .method("useBatchNode", useBatchNode)
        .method<&Tile::useSelfRender>("useSelfRender")
        .method<&Tile::getAtlasIndex>("getAtlasIndex")
        .method<&Tile::setAtlasIndex>("setAtlasIndex")
        .method<&Tile::isDirty>("isDirty")
        .method<&Tile::setDirty>("setDirty")
        .method<&Tile::updateTransform>("updateTransform")
        .method<&Tile::isFlipX>("isFlipX")
        .method<&Tile::setFlipX>("setFlipX")
        .method<&Tile::isFlipY>("isFlipY")
        .method<&Tile::setFlipY>("setFlipY")
        .method<&Tile::setColor>("setColor")
        .method<&Tile::getColor>("getColor")
        .method<&Tile::setOpacity>("setOpacity")
        .method<&Tile::getOpacity>("getOpacity")
        .method<&Tile::getIsOpacityModifyRGB>("getIsOpacityModifyRGB")
        .method<&Tile::setIsOpacityModifyRGB>("setIsOpacityModifyRGB")
        .part<ve::RGBAProtocol>("__RGBAProtocol__");

    Class<TileBatchNode, ve::Node>(L, "TileBatchNode")
        .staticFunction<&TileBatchNode::create>("create")
        .staticFunction<&TileBatchNode::batchNodeWithFile>("batchNodeWithFile")
        .method<&TileBatchNode::initWithTexture>("initWithTexture")
        .method<&TileBatchNode::increaseCapacity>("increaseCapacity")
        .method("removeChildAtIndex", removeChildAtIndex)
        .method<&TileBatchNode::visit>("visit")
        .method<&TileBatchNode::reorderChild>("reorderChild")
        .method("removeAllChildrenWithCleanup", removeAllChildrenWithCleanup)
        .method("updateTriangles", updateTriangles)
        .method<&TileBatchNode::getCount>("getCount")
        .method<&TileBatchNode::getCapacity>("getCapacity")
        .method<&TileBatchNode::getTexture>("getTexture");
}
