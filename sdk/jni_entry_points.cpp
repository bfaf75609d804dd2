/*
 * Receives the calls Java makes into the SDK and binds them to their Java classes. Some calls
 * answer directly on the calling thread; those that touch game thread state are queued, with their
 * Java strings converted beforehand. CallNative is the return path for results of earlier
 * requests: it hands an id and a text to JavaBridge. registerNatives ties the functions to the
 * Java methods by name and signature.
 */
#include "sdk/jni_entry_points.h"

#include <iterator>

#include <string>

#include "jni/jni_support.h"
#include "sdk/callback_queue.h"
#include "sdk/http_request.h"
#include "sdk/java_bridge.h"
#include "sdk/java_classes.h"
#include "sdk/notifications.h"
#include "sdk/session.h"

using VornSDK::JavaBridge;
namespace classes = VornSDK::java_classes;

extern "C" {

JNIEXPORT jboolean JNICALL Java_com_vorngames_api_Vorn_initSDK(JNIEnv*, jclass) {
    // Runs inside a call from Java, where FindClass uses the class loader of the calling class and
    // can see the app's classes. A class that cannot be cached is logged but does not change the
    // result.
    for (const char* name : {classes::kUtility, classes::kVorn, classes::kNativeSupport, classes::kKakao,
                             classes::kPreferences, classes::kHttpRequest, classes::kPayment})
        JavaBridge::newGlobalRefClass(name);
    return VornSDK::initSDK() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_vorngames_api_Vorn_setTestMode(JNIEnv*, jclass) { VornSDK::setTestMode(); }

// Java calls these on its own threads; the session, the preferences and the requests they touch
// belong to the game thread, so they run at the next drain of the callback queue.
JNIEXPORT void JNICALL Java_com_vorngames_api_Vorn_gameLaunched(JNIEnv*, jclass) {
    VornSDK::pushCallback([] { VornSDK::gameLaunched(); });
}

JNIEXPORT void JNICALL Java_com_vorngames_api_Vorn_addPushToken(JNIEnv*, jclass) {
    VornSDK::pushCallback([] { VornSDK::addPushToken(); });
}

JNIEXPORT jint JNICALL Java_com_vorngames_api_Vorn_getGameid(JNIEnv*, jclass) { return VornSDK::getGameId(); }

JNIEXPORT jstring JNICALL Java_com_vorngames_api_Vorn_getLaunchInfo(JNIEnv* env, jclass) {
    return vorn::jni::toJString(env, VornSDK::getLaunchInfo().json);
}

JNIEXPORT void JNICALL Java_com_vorngames_api_Vorn_setLaunchInfo(JNIEnv* env, jclass, jstring url, jstring content) {
    VornSDK::setLaunchInfo(JavaBridge::convertJavaString(env, url), JavaBridge::convertJavaString(env, content));
}

JNIEXPORT void JNICALL Java_com_vorngames_api_Vorn_removeLaunchInfo(JNIEnv*, jclass) { VornSDK::removeLaunchInfo(); }

JNIEXPORT jint JNICALL Java_com_vorngames_api_Vorn_getLoggedInUid(JNIEnv*, jclass) {
    return VornSDK::getLoggedInUserId();
}

JNIEXPORT void JNICALL Java_com_vorngames_api_Utility_sendReferrer(JNIEnv* env, jclass, jstring event, jint gameId) {
    // The jstring is a local reference, valid only during this call and on this thread, so the
    // queued function takes a converted copy.
    std::string name = JavaBridge::convertJavaString(env, event);
    VornSDK::pushCallback([name, gameId] { VornSDK::sendReferrer(name, gameId); });
}

JNIEXPORT void JNICALL Java_com_vorngames_api_NativeSupport_CallNative(JNIEnv* env, jclass, jint id, jstring json) {
    // The text is converted with the calling thread's env; the callback itself later gets the game
    // thread's.
    JavaBridge::queueNativeCallback(id, JavaBridge::convertJavaString(env, json));
}

JNIEXPORT void JNICALL Java_com_vorngames_api_NativeSupport_UnregisterNativeCallback(JNIEnv*, jclass, jint id) {
    JavaBridge::unregisterCallback(id);
}

}  // extern "C"

namespace VornSDK {

namespace {

// Accepts any function type, so the compiler does not compare fn with the signature text; the two
// must be kept in step by hand. For sendReferrer, (Ljava/lang/String;I)V stands for the jstring
// and jint parameters and the void result, while the env and class parameters are left out.
template <class F>
JNINativeMethod native(const char* name, const char* signature, F* fn) {
    return {const_cast<char*>(name), const_cast<char*>(signature), reinterpret_cast<void*>(fn)};
}

// Gives false when the class is missing or a listed method does not match its declaration. The
// exception is cleared in both cases, so that the next bind can go on making JNI calls.
bool bind(JNIEnv* env, const char* className, const JNINativeMethod* methods, jint count) {
    jclass cls = env->FindClass(className);
    if (!cls) {
        env->ExceptionClear();
        return false;
    }
    bool ok = env->RegisterNatives(cls, methods, count) == JNI_OK;
    if (!ok) env->ExceptionClear();
    env->DeleteLocalRef(cls);
    return ok;
}

}  // namespace

bool registerNatives(JNIEnv* env) {
    const JNINativeMethod vorn[] = {
        native("initSDK", "()Z", Java_com_vorngames_api_Vorn_initSDK),
        native("setTestMode", "()V", Java_com_vorngames_api_Vorn_setTestMode),
        native("gameLaunched", "()V", Java_com_vorngames_api_Vorn_gameLaunched),
        native("addPushToken", "()V", Java_com_vorngames_api_Vorn_addPushToken),
        native("getGameid", "()I", Java_com_vorngames_api_Vorn_getGameid),
        native("getLaunchInfo", "()Ljava/lang/String;", Java_com_vorngames_api_Vorn_getLaunchInfo),
        native("setLaunchInfo", "(Ljava/lang/String;Ljava/lang/String;)V", Java_com_vorngames_api_Vorn_setLaunchInfo),
        native("removeLaunchInfo", "()V", Java_com_vorngames_api_Vorn_removeLaunchInfo),
        native("getLoggedInUid", "()I", Java_com_vorngames_api_Vorn_getLoggedInUid),
    };
    const JNINativeMethod utility[] = {
        native("sendReferrer", "(Ljava/lang/String;I)V", Java_com_vorngames_api_Utility_sendReferrer),
    };
    const JNINativeMethod support[] = {
        native("CallNative", "(ILjava/lang/String;)V", Java_com_vorngames_api_NativeSupport_CallNative),
        native("UnregisterNativeCallback", "(I)V", Java_com_vorngames_api_NativeSupport_UnregisterNativeCallback),
    };
    bool ok = bind(env, java_classes::kVorn, vorn, static_cast<jint>(std::size(vorn)));
    // bind stands before "&& ok" so that it runs even after an earlier failure. If the first class
    // fails, the other two are still bound and the result stays false.
    ok = bind(env, java_classes::kUtility, utility, static_cast<jint>(std::size(utility))) && ok;
    ok = bind(env, java_classes::kNativeSupport, support, static_cast<jint>(std::size(support))) && ok;
    return ok;
}

}  // namespace VornSDK
