#pragma once
#include "bridge/java_call.h"

namespace vorn::bridge {

// "com/vornstudio/platform/VornFriends": the app's platform singleton.
JavaSingleton& PlatformSingleton();

// Creates the Java interface object (constructor "(J)V") that carries `callback` back as
// the first argument of every native callback. Nothing happens when the class is missing.
void CreateCallbackCarrier(const char* className, void* callback);

}  // namespace vorn::bridge
