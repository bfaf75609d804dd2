// Lua face of SpriteWithHitTest.
#include "engine/script/binding.h"
#include "widgets/sprite_with_hit_test.h"
#include "widgets/widget_bindings.h"

namespace {

using namespace ve::lua;

// spriteWithFile(path): nil when the picture does not load.
int spriteWithFile(lua_State* L) {
    pushObject(L, SpriteWithHitTest::spriteWithFile(check<const char*>(L, 1)));
    return 1;
}

}  // namespace

void openSpriteWithHitTestBindings(lua_State* L) {
    Class<SpriteWithHitTest, ve::Sprite>(L, "SpriteWithHitTest")
        .staticFunction("spriteWithFile", spriteWithFile)
        .method<&SpriteWithHitTest::hitTest>("hitTest");
}
