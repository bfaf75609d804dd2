#pragma once
// Calls of instance methods on a Java singleton, with the JNI signature derived from the
// C++ argument and result types (jni/java_call_types.h). Every bridge function of the same
// shape is one line on top of CallJava; its failure rules live here once.
#include <jni.h>

#include <cstdint>
#include <string>
#include <type_traits>

#include "jni/java_call_types.h"
#include "jni/jni_support.h"

namespace vorn::bridge {

// A Java singleton reached through a static "getInstance"; class and instance are looked up
// once and kept as global references.
struct JavaSingleton {
    const char* className;
    const char* getInstanceSignature;
    jclass cls = nullptr;
    jobject instance = nullptr;
};

// The calling thread's environment (JNI 1.4), or null when no VM is known or the thread is not attached.
inline JNIEnv* BridgeEnv() { return vorn::jni::getEnv(); }
// False when the class, "getInstance" or the instance is missing.
bool EnsureSingleton(JNIEnv* env, JavaSingleton& s);
// The instance method, or null (and nothing pending) when the class has no such method.
jmethodID FindMethod(JNIEnv* env, jclass cls, const char* name, const char* signature);

// Calls `method` on the singleton; the default result when anything is missing.
template <class R, class... A>
R CallJava(JavaSingleton& s, const char* method, A... args) {
    using Result = std::conditional_t<std::is_void_v<R>, int, R>;
    JNIEnv* env = BridgeEnv();
    jmethodID id = env && EnsureSingleton(env, s)
                       ? FindMethod(env, s.cls, method, vorn::jni::methodSignature<R, A...>().c_str())
                       : nullptr;
    if (!id) {
        if constexpr (!std::is_void_v<R>)
            return Result{};
        else
            return;
    }
    auto call = [&](const vorn::jni::CallArgument<A>&... conv) -> Result {
        if (vorn::jni::clearException(env)) return Result{};  // a text could not become a Java string
        if constexpr (std::is_void_v<R>) {
            env->CallVoidMethod(s.instance, id, conv.get()...);
            vorn::jni::clearException(env);
            return 0;
        } else if constexpr (std::is_same_v<R, bool>) {
            jboolean r = env->CallBooleanMethod(s.instance, id, conv.get()...);
            return !vorn::jni::clearException(env) && r == JNI_TRUE;
        } else if constexpr (std::is_same_v<R, int64_t>) {
            jlong r = env->CallLongMethod(s.instance, id, conv.get()...);
            return vorn::jni::clearException(env) ? 0 : static_cast<int64_t>(r);
        } else {
            static_assert(std::is_same_v<R, std::string>, "unsupported result type");
            auto str = static_cast<jstring>(env->CallObjectMethod(s.instance, id, conv.get()...));
            if (vorn::jni::clearException(env)) return std::string();
            std::string text = vorn::jni::toUtf8(env, str);
            if (str) env->DeleteLocalRef(str);
            return text;
        }
    };
    if constexpr (std::is_void_v<R>)
        call(vorn::jni::CallArgument<A>(env, args)...);
    else
        return call(vorn::jni::CallArgument<A>(env, args)...);
}

}  // namespace vorn::bridge
