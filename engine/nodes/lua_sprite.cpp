// Lua face of Sprite and SpriteBatchNode.
#include "engine/nodes/sprite.h"
#include "engine/nodes/sprite_batch_node.h"
#include "engine/script/binding.h"
#include "engine/script/engine_bindings.h"
#include "engine/textures/texture2d.h"

namespace ve::lua {

namespace {

// create() / create(file [, rect]): nil when the file does not load.
int createSprite(lua_State* L) {
    // nil is treated like a missing argument, so create(nil) makes a sprite without a file and is
    // not an error.
    if (lua_isnoneornil(L, 1)) {
        pushObject(L, Sprite::create());
        return 1;
    }
    // The characters belong to the Lua string, which stays alive while it is an argument on the
    // stack, so the pointer holds for the whole call.
    const char* file = check<const char*>(L, 1);
    if (lua_isnoneornil(L, 2)) {
        pushObject(L, Sprite::create(file));
        return 1;
    }
    // Stock Lua raises errors with longjmp, which runs no C++ destructors. A bad rectangle found
    // after the std::string was built would leak it, so the check must stay on a line of its own
    // ahead of create.
    Rect rect = check<Rect>(L, 2);  // before the file name becomes a std::string
    pushObject(L, Sprite::create(file, rect));
    return 1;
}

// createWithTexture(texture [, rect]): without a rectangle the whole picture.
int createSpriteWithTexture(lua_State* L) {
    Texture2D* texture = checkObject<Texture2D>(L, 1);
    // No std::string is involved in this factory, so the rectangle can be checked right inside the
    // call.
    if (lua_isnoneornil(L, 2))
        pushObject(L, Sprite::createWithTexture(texture));
    else
        pushObject(L, Sprite::createWithTexture(texture, check<Rect>(L, 2)));
    return 1;
}

// Gives a capacity of at least 1: a missing one becomes kDefaultCapacity, 40.9 becomes 40, and 0,
// -5 or NaN become 1. The comparison has to come before the cast, because converting a negative
// floating-point value to unsigned is undefined.
unsigned optionalCapacity(lua_State* L, int idx) {
    lua_Number n = optional<lua_Number>(L, idx, SpriteBatchNode::kDefaultCapacity);
    return n >= 1 ? static_cast<unsigned>(n) : 1;
}

// create(file [, capacity]): nil when the file does not load.
int createBatch(lua_State* L) {
    const char* file = check<const char*>(L, 1);
    unsigned capacity = optionalCapacity(L, 2);  // before the file name becomes a std::string
    // A failed load comes back from create as null, which pushObject hands to the script as nil.
    pushObject(L, SpriteBatchNode::create(file, capacity));
    return 1;
}

// createWithTexture(texture [, capacity])
int createBatchWithTexture(lua_State* L) {
    Texture2D* texture = checkObject<Texture2D>(L, 1);
    pushObject(L, SpriteBatchNode::createWithTexture(texture, optionalCapacity(L, 2)));
    return 1;
}

}  // namespace

// The factories are hand-written because their last argument is optional; the rest is bound
// straight from the C++ members.
void openSpriteBindings(lua_State* L) {
    Class<Sprite, Node>(L, "Sprite")
        .staticFunction("create", createSprite)
        .staticFunction("createWithTexture", createSpriteWithTexture)
        .method<&Sprite::setTexture>("setTexture")
        .method<&Sprite::getTexture>("getTexture")
        .method<&Sprite::setTextureRect>("setTextureRect")
        .method<&Sprite::getTextureRect>("getTextureRect")
        .method<&Sprite::setFlipX>("setFlipX")
        .method<&Sprite::setFlipY>("setFlipY")
        .method<&Sprite::isFlipX>("isFlipX")
        .method<&Sprite::isFlipY>("isFlipY")
        .method<&Sprite::setColor>("setColor")
        .method<&Sprite::getColor>("getColor")
        .method<&Sprite::setOpacity>("setOpacity")
        .method<&Sprite::getOpacity>("getOpacity")
        .method<&Sprite::setOpacityModifyRGB>("setOpacityModifyRGB")
        .method<&Sprite::isOpacityModifyRGB>("isOpacityModifyRGB")
        .method<&Sprite::setBlendFunc>("setBlendFunc")
        .method<&Sprite::getBlendFunc>("getBlendFunc")
        .method<&Sprite::getBatchNode>("getBatchNode");

    // Both factories share optionalCapacity, so the default and the lower limit are the same
    // whether the batch starts from a file or a texture.
    Class<SpriteBatchNode, Node>(L, "SpriteBatchNode")
        .staticFunction("create", createBatch)
        .staticFunction("createWithTexture", createBatchWithTexture)
        .method<&SpriteBatchNode::getTexture>("getTexture")
        .method<&SpriteBatchNode::setTexture>("setTexture")
        .method<&SpriteBatchNode::setBlendFunc>("setBlendFunc")
        .method<&SpriteBatchNode::getBlendFunc>("getBlendFunc");
}

}  // namespace ve::lua
