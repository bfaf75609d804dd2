// Lua face of the Director.
#include "engine/app/director.h"
#include "engine/nodes/scene.h"
#include "engine/script/binding.h"
#include "engine/script/engine_bindings.h"

namespace ve::lua {

namespace {
// The Scheduler class: its functions act on the director's scheduler, so
// Director:getInstance():getScheduler():scheduleScriptFunc(...) works as scripts expect.
int getScheduler(lua_State* L) {
    // Called for its check alone: the first argument must be a Director, and the object itself is
    // not used.
    checkObject<Director>(L, 1);
    // Pushes the Scheduler global, not a wrapped C++ pointer, so a script holds nothing that dies
    // with a director. The name is looked up on each call: if the scheduler's bindings are not
    // open, the script gets nil.
    lua_getglobal(L, "Scheduler");
    return 1;
}
}  // namespace

void openDirectorBindings(lua_State* L) {
    // Both getInstance and sharedDirector are bound to the same function, so scripts may use
    // either name. Most entries wrap a C++ member directly; getScheduler is a hand-written Lua
    // function because it returns a Lua global. The display modes are exposed as constants, to be
    // compared with getDisplayMode or passed to setDisplayMode.
    Class<Director>(L, "Director")
        .staticFunction<&Director::getInstance>("getInstance")
        .staticFunction<&Director::getInstance>("sharedDirector")
        .method<&Director::runWithScene>("runWithScene")
        .method<&Director::replaceScene>("replaceScene")
        .method<&Director::getRunningScene>("getRunningScene")
        .method<&Director::getWinSize>("getWinSize")
        .method<&Director::getWinSizeInPixels>("getWinSizeInPixels")
        .method<&Director::getScreenViewSize>("getScreenViewSize")
        .method<&Director::getDisplayMode>("getDisplayMode")
        .method<&Director::setDisplayMode>("setDisplayMode")
        .method<&Director::getContentScaleFactor>("getContentScaleFactor")
        .method<&Director::getAnimationInterval>("getAnimationInterval")
        .method<&Director::setAnimationInterval>("setAnimationInterval")
        .method<&Director::pause>("pause")
        .method<&Director::resume>("resume")
        .method<&Director::isPaused>("isPaused")
        .method<&Director::stopAnimation>("stopAnimation")
        .method<&Director::startAnimation>("startAnimation")
        .method<&Director::isAnimating>("isAnimating")
        .method<&Director::getTotalFrames>("getTotalFrames")
        .method<&Director::convertToGL>("convertToGL")
        .method<&Director::convertToUI>("convertToUI")
        .method("getScheduler", getScheduler)
        .constant("VornDisplayMode_Scaled", kDisplayModeScaled)
        .constant("VornDisplayMode_OnlySD", kDisplayModeOnlySD)
        .constant("VornDisplayMode_OnlyHD", kDisplayModeOnlyHD);
}

}  // namespace ve::lua
