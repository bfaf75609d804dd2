#pragma once
// The SDK's JNI support: cached Java classes, method signatures from C++ types, string
// conversion, and the table of native callbacks the Java side calls back by id.
#include <jni.h>

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>

#include "jni/java_call_types.h"
#include "jni/jni_support.h"
#include "sdk/sdk_types.h"

namespace VornSDK {

// Signature markers: a void result and a callback id argument.
struct jvoid {};
struct jcallback {
    int id = -1;
};

}  // namespace VornSDK

namespace vorn::jni {
template <>
struct SignatureCode<VornSDK::jvoid> {
    static constexpr const char* code = "V";
};
template <>
struct SignatureCode<VornSDK::jcallback> {
    static constexpr const char* code = "I";
};
template <>
struct CallArgument<VornSDK::jcallback> {
    CallArgument(JNIEnv*, const VornSDK::jcallback& v) : value(v.id) {}
    jint value;
    jint get() const { return value; }
};
}  // namespace vorn::jni

namespace VornSDK {

class JavaBridge {
public:
    using NativeCallback = callback<void(JNIEnv*, JsonString)>;

    static std::map<std::string, jclass> g_globalRefClasses;
    // Guarded by g_callbackMutex: Java threads look ids up while the game thread registers. Never
    // destroyed: Java threads may call back while the process exits.
    static std::map<int, NativeCallback>& g_nativeCallbackMap;
    static int g_index;

    // The calling thread's environment; null when there is no VM or the thread is not attached
    // (the SDK never attaches threads).
    static JNIEnv* getEnv();

    template <class R, class... A>
    static std::string getSignature() {
        return vorn::jni::methodSignature<R, A...>();
    }

    static jclass getCachedClass(const char* name);
    static void newGlobalRefClass(const char* name);
    // Null gives the empty text. Texts cross as real UTF-8 both ways (jni/), not as JNI's
    // modified form, which splits a character outside the BMP into two three-byte halves.
    static std::string convertJavaString(jstring text);
    static std::string convertJavaString(JNIEnv* env, jstring text);

    static int registerCallback(NativeCallback fn);
    static void unregisterCallback(int id);
    // What NativeSupport.CallNative does once the text is converted: queue the registered
    // function with the text, or write the error line when the id is unknown.
    static void queueNativeCallback(int id, const std::string& text);

    // Calls a static Java method whose signature follows from R and the argument types; texts
    // become Java strings released after the call, jcallback arguments pass their ids. Missing
    // classes or methods and Java exceptions give R's default and a log line.
    template <class R, class... A>
    static R callStatic(const char* className, const char* method, const A&... args);

private:
    static void logNoEnvironment(const char* className, const char* method);
    static jmethodID staticMethod(JNIEnv* env, const char* className, const char* method, const std::string& signature,
                                  jclass* cls);
};

template <class R, class... A>
R JavaBridge::callStatic(const char* className, const char* method, const A&... args) {
    JNIEnv* env = getEnv();
    jclass cls = nullptr;
    jmethodID id = env ? staticMethod(env, className, method, getSignature<R, A...>(), &cls) : nullptr;
    if (!env) logNoEnvironment(className, method);
    if (!id) {
        if constexpr (std::is_void_v<R>)
            return;
        else
            return R{};
    }
    auto call = [&](const vorn::jni::CallArgument<std::decay_t<A>>&... converted) -> R {
        if constexpr (std::is_void_v<R>) {
            env->CallStaticVoidMethod(cls, id, converted.get()...);
            vorn::jni::clearException(env);
        } else if constexpr (std::is_same_v<R, bool>) {
            jboolean result = env->CallStaticBooleanMethod(cls, id, converted.get()...);
            return !vorn::jni::clearException(env) && result == JNI_TRUE;
        } else {
            static_assert(std::is_same_v<R, std::string>, "unsupported Java result type");
            auto result = static_cast<jstring>(env->CallStaticObjectMethod(cls, id, converted.get()...));
            if (vorn::jni::clearException(env)) return std::string();
            std::string text = convertJavaString(result);
            if (result) env->DeleteLocalRef(result);
            return text;
        }
    };
    return call(vorn::jni::CallArgument<std::decay_t<A>>(env, args)...);
}

}  // namespace VornSDK
