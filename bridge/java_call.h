#pragma once
// Calls of instance methods on a Java singleton, with the JNI signature derived from the
// C++ argument and result types. Every bridge function of the same shape is one line on
// top of CallJava; the conversions and the failure rules live here once.
#include <jni.h>

#include <cstdint>
#include <string>
#include <type_traits>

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
// Java exceptions must not stay pending across further JNI calls: described and cleared.
bool ClearJavaException(JNIEnv* env);

template <class T>
struct JavaType;
template <>
struct JavaType<void> {
    static constexpr const char* code = "V";
};
template <>
struct JavaType<bool> {
    static constexpr const char* code = "Z";
};
template <>
struct JavaType<int> {
    static constexpr const char* code = "I";
};
template <>
struct JavaType<int64_t> {
    static constexpr const char* code = "J";
};
template <>
struct JavaType<float> {
    static constexpr const char* code = "F";
};
template <>
struct JavaType<double> {
    static constexpr const char* code = "D";
};
template <>
struct JavaType<const char*> {
    static constexpr const char* code = "Ljava/lang/String;";
};
template <>
struct JavaType<std::string> {
    static constexpr const char* code = "Ljava/lang/String;";
};

template <class R, class... A>
std::string Signature() {
    std::string s = "(";
    ((s += JavaType<A>::code), ...);
    s += ")";
    s += JavaType<R>::code;
    return s;
}

// Argument conversion: texts become local Java strings (null stays null), dropped after the call.
template <class T>
struct JavaArg {
    explicit JavaArg(JNIEnv*, T v) : value(v) {}
    T value;
    T get() const { return value; }
};
template <>
struct JavaArg<const char*> {
    JavaArg(JNIEnv* e, const char* v) : env(e), value(vorn::jni::toJString(e, v)) {}
    ~JavaArg() {
        if (value) env->DeleteLocalRef(value);
    }
    JNIEnv* env;
    jstring value;
    jstring get() const { return value; }
};
template <>
struct JavaArg<bool> {
    JavaArg(JNIEnv*, bool v) : value(v ? JNI_TRUE : JNI_FALSE) {}
    jboolean value;
    jboolean get() const { return value; }
};

// Calls `method` on the singleton; the default result when anything is missing.
template <class R, class... A>
R CallJava(JavaSingleton& s, const char* method, A... args) {
    using Result = std::conditional_t<std::is_void_v<R>, int, R>;
    JNIEnv* env = BridgeEnv();
    jmethodID id =
        env && EnsureSingleton(env, s) ? FindMethod(env, s.cls, method, Signature<R, A...>().c_str()) : nullptr;
    if (!id) {
        if constexpr (!std::is_void_v<R>)
            return Result{};
        else
            return;
    }
    auto call = [&](const JavaArg<A>&... conv) -> Result {
        if (ClearJavaException(env)) return Result{};  // a text could not become a Java string
        if constexpr (std::is_void_v<R>) {
            env->CallVoidMethod(s.instance, id, conv.get()...);
            ClearJavaException(env);
            return 0;
        } else if constexpr (std::is_same_v<R, bool>) {
            jboolean r = env->CallBooleanMethod(s.instance, id, conv.get()...);
            return !ClearJavaException(env) && r == JNI_TRUE;
        } else if constexpr (std::is_same_v<R, int64_t>) {
            jlong r = env->CallLongMethod(s.instance, id, conv.get()...);
            return ClearJavaException(env) ? 0 : static_cast<int64_t>(r);
        } else {
            static_assert(std::is_same_v<R, std::string>, "unsupported result type");
            auto str = static_cast<jstring>(env->CallObjectMethod(s.instance, id, conv.get()...));
            if (ClearJavaException(env)) return std::string();
            std::string text = vorn::jni::toUtf8(env, str);
            if (str) env->DeleteLocalRef(str);
            return text;
        }
    };
    if constexpr (std::is_void_v<R>)
        call(JavaArg<A>(env, args)...);
    else
        return call(JavaArg<A>(env, args)...);
}

}  // namespace vorn::bridge
