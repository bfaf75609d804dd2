/*
 * Looks up a static method by name and signature, calls it and turns a missing method or a Java
 * exception into a test failure. JavaClass keeps the class for its lifetime and looks the method
 * up again on each call; JString makes the text arguments, which must stay alive until the call
 * returns. After a failed lookup the call is skipped and an empty result comes back, so the test
 * goes on.
 */
#pragma once
// Calls of static Java methods from the JVM tests, failing the test when Java throws.
#include <gtest/gtest.h>
#include <jni.h>

#include <string>

#include "jni/jni_support.h"
#include "tests/support/jvm.h"

namespace vorn::test {

class JavaClass {
public:
    explicit JavaClass(const char* name) : m_name(name) {
        JNIEnv* env = testEnv();
        jclass local = env->FindClass(name);
        if (!noJavaException(env) || !local) return;
        // A local reference is valid only in its own thread and native frame; the global one lasts
        // as long as this object.
        m_cls = static_cast<jclass>(env->NewGlobalRef(local));
        env->DeleteLocalRef(local);
    }
    JavaClass(const JavaClass&) = delete;
    JavaClass& operator=(const JavaClass&) = delete;
    ~JavaClass() {
        if (m_cls) testEnv()->DeleteGlobalRef(m_cls);
    }
    jclass get() const { return m_cls; }

    // The arguments pass through C varargs, where nothing checks them against the signature: a "J"
    // parameter needs a jlong, not a plain int.
    template <class... A>
    void callVoid(const char* method, const char* signature, A... args) const {
        JNIEnv* env = testEnv();
        if (jmethodID m = method_(method, signature)) env->CallStaticVoidMethod(m_cls, m, args...);
        noJavaException(env);
    }
    template <class... A>
    jlong callLong(const char* method, const char* signature, A... args) const {
        JNIEnv* env = testEnv();
        jlong r = 0;
        if (jmethodID m = method_(method, signature)) r = env->CallStaticLongMethod(m_cls, m, args...);
        noJavaException(env);
        return r;
    }
    template <class... A>
    std::string callText(const char* method, const char* signature, A... args) const {
        JNIEnv* env = testEnv();
        std::string r;
        if (jmethodID m = method_(method, signature)) {
            auto s = static_cast<jstring>(env->CallStaticObjectMethod(m_cls, m, args...));
            // The text is converted only when Java did not throw; otherwise the result stays "".
            if (noJavaException(env)) r = vorn::jni::toUtf8(env, s);
            if (s) env->DeleteLocalRef(s);
        }
        noJavaException(env);
        return r;
    }
    // The long value of the object a static "current()" answers, through its "callback()".
    jlong currentCallback() const;

private:
    jmethodID method_(const char* name, const char* signature) const {
        JNIEnv* env = testEnv();
        jmethodID m = m_cls ? env->GetStaticMethodID(m_cls, name, signature) : nullptr;
        // A failed lookup leaves a Java exception pending, which has to be dealt with before
        // further JNI calls.
        noJavaException(env);
        if (!m) ADD_FAILURE() << m_name << "." << name << signature << " not found";
        return m;
    }

    // Only the pointer is kept, so the name must outlive this object; a string literal does.
    const char* m_name;
    jclass m_cls = nullptr;
};

// A local Java string for the length of a scope (null for null).
class JString {
public:
    explicit JString(const char* utf8) : m_s(vorn::jni::toJString(testEnv(), utf8)) {}
    ~JString() {
        if (m_s) testEnv()->DeleteLocalRef(m_s);
    }
    JString(const JString&) = delete;
    JString& operator=(const JString&) = delete;
    jstring get() const { return m_s; }

private:
    jstring m_s;
};

// The return type of "current" is the class itself: for a name "a/b/C" the signature is
// "()La/b/C;". A null object gives 0, the same as a failed lookup or call.
inline jlong JavaClass::currentCallback() const {
    JNIEnv* env = testEnv();
    std::string signature = std::string("()L") + m_name + ";";
    jmethodID current = env->GetStaticMethodID(m_cls, "current", signature.c_str());
    jmethodID callback = env->GetMethodID(m_cls, "callback", "()J");
    if (!noJavaException(env) || !current || !callback) return 0;
    jobject object = env->CallStaticObjectMethod(m_cls, current);
    if (!noJavaException(env)) return 0;
    jlong value = object ? env->CallLongMethod(object, callback) : 0;
    if (object) env->DeleteLocalRef(object);
    noJavaException(env);
    return value;
}

}  // namespace vorn::test
