// Lua face of FileUtils.
#include <string>

#include "engine/files/file_utils.h"
#include "engine/script/binding.h"
#include "engine/script/engine_bindings.h"

namespace ve::lua {

namespace {

// getStringFromFile(name): the whole file as a string, nil when there is no such file.
int getStringFromFile(lua_State* L) {
    // Argument 1 is the object the method is called on, so the name is argument 2.
    FileUtils* files = checkObject<FileUtils>(L, 1);
    std::string name = check<std::string>(L, 2);
    bool ok = false;
    std::string text = files->getStringFromFile(name, &ok);
    if (ok)
        lua_pushlstring(L, text.data(), text.size());
    else
        lua_pushnil(L);
    return 1;
}

}  // namespace

// Both static names return the same instance. getStringFromFile goes through the hand-written
// function above because its C++ form reports failure through a pointer, which has to become nil
// in Lua.
void openFileUtilsBindings(lua_State* L) {
    Class<FileUtils>(L, "FileUtils")
        .staticFunction<&FileUtils::getInstance>("getInstance")
        .staticFunction<&FileUtils::getInstance>("sharedFileUtils")
        .method<&FileUtils::getWritablePath>("getWritablePath")
        .method<&FileUtils::isFileExist>("isFileExist")
        .method<&FileUtils::fullPathForFilename>("fullPathForFilename")
        .method("getStringFromFile", getStringFromFile)
        .method<&FileUtils::isPopupNotify>("isPopupNotify")
        .method<&FileUtils::setPopupNotify>("setPopupNotify");
}

}  // namespace ve::lua
