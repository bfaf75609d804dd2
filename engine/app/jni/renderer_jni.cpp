// Native methods of com.vornstudio.host.Renderer. Java calls them on the GL thread, in the
// order the device's renderer would. (Remote notifications reach the game through the
// platform bridge's VornFriendsInterfaceForCpp.)
#include <jni.h>

#include "engine/app/application.h"
#include "engine/app/director.h"
#include "engine/app/jni/renderer_jni.h"
#include "engine/input/input_events.h"
#include "jni/jni_support.h"

namespace {

// The activity's lifecycle only reaches the application once the game has set up its view.
ve::Application* startedApplication() {
    // The director's view serves as the sign that the game has started. Before that the result is
    // null, and the pause, resume and connectivity calls below do nothing.
    if (!ve::Director::getInstance()->getOpenGLView()) return nullptr;
    return ve::Application::sharedApplication();
}

}  // namespace

extern "C" {

// Forwards to a function the game library defines, so the game decides what to rebuild when a
// surface appears.
JNIEXPORT void JNICALL Java_com_vornstudio_host_Renderer_nativeOnSurfaceCreated(JNIEnv*, jclass) {
    vorn_on_surface_created();
}

JNIEXPORT void JNICALL Java_com_vornstudio_host_Renderer_nativeOnSurfaceChanged(JNIEnv*, jclass, jint width,
                                                                                jint height) {
    vorn_on_surface_changed(width, height);
}

JNIEXPORT void JNICALL Java_com_vornstudio_host_Renderer_nativeOnDrawFrame(JNIEnv*, jclass, jfloat dt) {
    // The director is fetched anew for each frame, so no pointer to it is kept between Java's
    // calls.
    ve::Director::getInstance()->mainLoop(dt);
}

JNIEXPORT void JNICALL Java_com_vornstudio_host_Renderer_nativeOnPause(JNIEnv*, jclass) {
    // An activity can be paused before its first surface is ready; the null check drops that event
    // instead of queueing it.
    if (ve::Application* app = startedApplication()) app->applicationDidEnterBackground();
}

JNIEXPORT void JNICALL Java_com_vornstudio_host_Renderer_nativeOnResume(JNIEnv*, jclass) {
    if (ve::Application* app = startedApplication()) app->applicationWillEnterForeground();
}

JNIEXPORT void JNICALL Java_com_vornstudio_host_Renderer_nativeOnConnectivityChanged(JNIEnv*, jclass) {
    if (ve::Application* app = startedApplication()) app->applicationReachabilityChanged();
}

JNIEXPORT void JNICALL Java_com_vornstudio_host_Renderer_nativeOnTouch(JNIEnv*, jclass, jint phase, jint id, jfloat x,
                                                                       jfloat y) {
    ve::input::TouchPhase p;
    // A phase number that does not convert drops the whole touch, so p is read only after the
    // conversion has succeeded.
    if (!ve::input::touchPhaseFromInt(phase, &p)) return;
    ve::input::deliverTouch(p, id, x, y);
}

JNIEXPORT void JNICALL Java_com_vornstudio_host_Renderer_nativeOnKey(JNIEnv*, jclass, jint keyCode) {
    ve::input::deliverKey(keyCode);
}

JNIEXPORT void JNICALL Java_com_vornstudio_host_Renderer_nativeOnAccelerometer(JNIEnv*, jclass, jfloat x, jfloat y,
                                                                               jfloat z) {
    ve::input::deliverAcceleration(x, y, z);
}

JNIEXPORT void JNICALL Java_com_vornstudio_host_Renderer_nativeOnText(JNIEnv* env, jclass, jstring text) {
    // A jstring can be read only through the JNI environment, so it is turned into UTF-8 here and
    // the input code sees no Java types.
    ve::input::deliverText(vorn::jni::toUtf8(env, text));
}

}  // extern "C"
