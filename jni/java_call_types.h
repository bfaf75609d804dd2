#pragma once
// C++ types in calls of Java methods: their codes in a method signature and their conversion
// into call arguments. The bridge and the SDK derive their signatures and arguments from these;
// a module adds its own marker types by specialising both templates.
#include <jni.h>

#include <cstdint>
#include <string>
#include <type_traits>

#include "jni/jni_support.h"

namespace vorn::jni {

template <class T>
struct SignatureCode;
template <>
struct SignatureCode<void> {
    static constexpr const char* code = "V";
};
template <>
struct SignatureCode<bool> {
    static constexpr const char* code = "Z";
};
template <>
struct SignatureCode<unsigned char> {
    static constexpr const char* code = "Z";
};
template <>
struct SignatureCode<signed char> {
    static constexpr const char* code = "B";
};
template <>
struct SignatureCode<int> {
    static constexpr const char* code = "I";
};
template <>
struct SignatureCode<int64_t> {
    static constexpr const char* code = "J";
};
template <>
struct SignatureCode<float> {
    static constexpr const char* code = "F";
};
template <>
struct SignatureCode<double> {
    static constexpr const char* code = "D";
};
template <>
struct SignatureCode<jstring> {
    static constexpr const char* code = "Ljava/lang/String;";
};
template <>
struct SignatureCode<const char*> {
    static constexpr const char* code = "Ljava/lang/String;";
};
template <>
struct SignatureCode<std::string> {
    static constexpr const char* code = "Ljava/lang/String;";
};

// "(IZ)V" for a void method of an int and a bool.
template <class R, class... A>
std::string methodSignature() {
    std::string signature = "(";
    ((signature += SignatureCode<std::decay_t<A>>::code), ...);
    signature += ")";
    signature += SignatureCode<R>::code;
    return signature;
}

// One argument as the call passes it: numbers as they are, booleans as jboolean, texts as
// local Java strings (null stays null) dropped after the call.
template <class T>
struct CallArgument {
    CallArgument(JNIEnv*, const T& v) : value(v) {}
    T value;
    T get() const { return value; }
};
template <>
struct CallArgument<const char*> {
    CallArgument(JNIEnv* e, const char* v) : env(e), value(toJString(e, v)) {}
    ~CallArgument() {
        if (value) env->DeleteLocalRef(value);
    }
    CallArgument(const CallArgument&) = delete;
    CallArgument& operator=(const CallArgument&) = delete;
    JNIEnv* env;
    jstring value;
    jstring get() const { return value; }
};
template <>
struct CallArgument<std::string> : CallArgument<const char*> {
    CallArgument(JNIEnv* e, const std::string& v) : CallArgument<const char*>(e, v.c_str()) {}
};
template <>
struct CallArgument<bool> {
    CallArgument(JNIEnv*, bool v) : value(v ? JNI_TRUE : JNI_FALSE) {}
    jboolean value;
    jboolean get() const { return value; }
};

}  // namespace vorn::jni
