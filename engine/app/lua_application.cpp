// Lua face of the Application: what the scripts ask of the device.
#include "engine/app/application.h"
#include "engine/script/binding.h"
#include "engine/script/engine_bindings.h"

namespace ve::lua {

void openApplicationBindings(lua_State* L) {
    Class<Application>(L, "Application").staticFunction<&Application::languageCode>("getCurrentLanguageCode");
}

}  // namespace ve::lua
