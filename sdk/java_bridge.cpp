/*
 * Connects C++ and Java in both directions. For calls into Java it caches classes as global
 * references and resolves static methods by name and signature. For calls back, functions are
 * registered under integer ids; when Java names an id, the matching function is copied out and
 * queued with its text, to run on the game thread. The callback table and its counter are shared
 * between threads and are touched under g_callbackMutex.
 */
#include "sdk/java_bridge.h"

#include "jni/jni_support.h"
#include "platform/android_log.h"
#include "sdk/callback_queue.h"
#include "sdk/http_request.h"
#include "sdk/platform_dependencies.h"
#include "sdk/sdk_util.h"

namespace VornSDK {

std::map<std::string, jclass> JavaBridge::g_globalRefClasses;
std::map<int, JavaBridge::NativeCallback>& JavaBridge::g_nativeCallbackMap =
    *new std::map<int, JavaBridge::NativeCallback>();
// Ids start at 0 and rise by one, so a late call with a removed id does not reach a newer
// function, and the -1 of an unset jcallback matches nothing.
int JavaBridge::g_index = 0;

JNIEnv* JavaBridge::getEnv() { return vorn::jni::getEnv(JNI_VERSION_1_6); }

jclass JavaBridge::getCachedClass(const char* name) {
    auto found = g_globalRefClasses.find(name);
    if (found != g_globalRefClasses.end()) return found->second;
    PlatformDependencies::debugLog("JavaBridge cannot find class from cached classes. try cache %s..", name);
    // This call reports nothing back, so a second lookup tells whether the class is now cached.
    newGlobalRefClass(name);
    found = g_globalRefClasses.find(name);
    if (found != g_globalRefClasses.end()) return found->second;
    PlatformDependencies::printLog("JavaBridge failed to find and cache class %s.", name);
    return nullptr;
}

// FindClass depends on the calling thread: on one attached from native code it sees the system
// class loader, which does not know the app's classes. Caching them early from a Java call avoids
// that.
void JavaBridge::newGlobalRefClass(const char* name) {
    if (g_globalRefClasses.count(name)) {
        PlatformDependencies::debugLog("class %s is already cached. skip.", name);
        return;
    }
    JNIEnv* env = getEnv();
    jclass local = env ? env->FindClass(name) : nullptr;
    if (!local) {
        // A failed FindClass leaves a Java exception pending, and most JNI calls are not allowed
        // until it is cleared.
        if (env) env->ExceptionClear();
        PlatformDependencies::printLog("JavaBridge cannot cache class: %s", name);
        return;
    }
    // A local reference ends with the native call that made it; the cached class must outlive
    // that, hence the global one.
    g_globalRefClasses[name] = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
}

std::string JavaBridge::convertJavaString(jstring text) { return convertJavaString(getEnv(), text); }

std::string JavaBridge::convertJavaString(JNIEnv* env, jstring text) { return vorn::jni::toUtf8(env, text); }

int JavaBridge::registerCallback(NativeCallback fn) {
    int id;
    {
        std::lock_guard<std::mutex> lock(g_callbackMutex);
        id = g_index++;
        g_nativeCallbackMap[id] = std::move(fn);
    }
    PlatformDependencies::debugLog("registered callback: %d", id);
    return id;
}

void JavaBridge::unregisterCallback(int id) {
    PlatformDependencies::debugLog("unregister callback: %d", id);
    NativeCallback dropped;
    {
        std::lock_guard<std::mutex> lock(g_callbackMutex);
        auto found = g_nativeCallbackMap.find(id);
        if (found == g_nativeCallbackMap.end()) return;
        dropped = std::move(found->second);
        g_nativeCallbackMap.erase(found);
    }
    // Destroyed outside the lock: what it held may queue work of its own (the Lua binding's watch).
}

// Works on a copy of the registered function, so a callback already queued still runs if its id is
// unregistered before the drain. The entry stays in the table, and Java may use the same id again.
void JavaBridge::queueNativeCallback(int id, const std::string& text) {
    NativeCallback fn;
    {
        std::lock_guard<std::mutex> lock(g_callbackMutex);
        auto found = g_nativeCallbackMap.find(id);
        if (found != g_nativeCallbackMap.end()) fn = found->second;
    }
    // An id registered with an empty function ends here as well.
    if (!fn) {
        vorn_android_log(VORN_ANDROID_LOG_ERROR, "libvornsdk",
                         "[VORN] Native callback error: Can't find callback in map.");
        return;
    }
    // The callback runs on the game thread, so it gets that thread's environment, not the caller's.
    pushCallback([id, text, fn]() {
        if (isTestMode()) PlatformDependencies::debugLog("call callback: %d, %s", id, loggableJson(text).c_str());
        fn(getEnv(), JsonString(text));
    });
}

void JavaBridge::logNoEnvironment(const char* className, const char* method) {
    PlatformDependencies::printLog("JavaBridge has no Java environment on this thread for %s.%s", className, method);
}

// Needs a non-null env, which callStatic checks first. The class is handed out through cls,
// because the call itself needs it along with the method id.
jmethodID JavaBridge::staticMethod(JNIEnv* env, const char* className, const char* method, const std::string& signature,
                                   jclass* cls) {
    *cls = getCachedClass(className);
    if (!*cls) return nullptr;
    jmethodID id = env->GetStaticMethodID(*cls, method, signature.c_str());
    if (!id) {
        // GetStaticMethodID raises NoSuchMethodError when the name or signature does not match.
        env->ExceptionClear();
        PlatformDependencies::printLog("JavaBridge cannot find method %s.%s %s", className, method, signature.c_str());
    }
    return id;
}

}  // namespace VornSDK
