#include "boot/jni_entry.h"

#include "boot/game_app.h"
#include "engine/app/jni/renderer_jni.h"
#include "jni/jni_support.h"

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    // One handle for the engine's glue, the bridge, the patch thread and the SDK.
    vorn::jni::setJavaVM(vm);
    return JNI_VERSION_1_4;
}

extern "C" void vorn_on_surface_created(void) { GameSurfaceCreated(); }

extern "C" void vorn_on_surface_changed(int width, int height) { GameSurfaceChanged(width, height); }
