// Lua face of the node protocols: the colour/opacity and blend parts that nodes offer as
// read-only fields ("__RGBAProtocol__", "__BlendProtocol__").
#include "engine/nodes/blend_protocol.h"
#include "engine/nodes/rgba_protocol.h"
#include "engine/script/binding.h"
#include "engine/script/engine_bindings.h"

namespace ve::lua {

void openProtocolBindings(lua_State* L) {
    Class<RGBAProtocol>(L, "RGBAProtocol")
        .method<&RGBAProtocol::setColor>("setColor")
        .method<&RGBAProtocol::getColor>("getColor")
        .method<&RGBAProtocol::setOpacity>("setOpacity")
        .method<&RGBAProtocol::getOpacity>("getOpacity")
        .method<&RGBAProtocol::setOpacityModifyRGB>("setOpacityModifyRGB")
        .method<&RGBAProtocol::isOpacityModifyRGB>("isOpacityModifyRGB");

    Class<BlendProtocol>(L, "BlendProtocol")
        .method<&BlendProtocol::setBlendFunc>("setBlendFunc")
        .method<&BlendProtocol::getBlendFunc>("getBlendFunc");
}

}  // namespace ve::lua
