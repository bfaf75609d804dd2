#include "bridge/java_call.h"

#include "sdk/java_vm.h"

namespace vorn::bridge {

JNIEnv* BridgeEnv() {
    if (!g_vornsdk_JavaVM) return nullptr;
    JNIEnv* env = nullptr;
    if (g_vornsdk_JavaVM->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK) return nullptr;
    return env;
}

bool ClearJavaException(JNIEnv* env) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionDescribe();
    env->ExceptionClear();
    return true;
}

bool EnsureSingleton(JNIEnv* env, JavaSingleton& s) {
    if (s.instance) return true;
    if (!s.cls) {
        jclass local = env->FindClass(s.className);
        if (!local) {
            // Missing on this edition of the app: the bridge answers with defaults, silently.
            env->ExceptionClear();
            return false;
        }
        s.cls = static_cast<jclass>(env->NewGlobalRef(local));
        env->DeleteLocalRef(local);
    }
    jmethodID getInstance = env->GetStaticMethodID(s.cls, "getInstance", s.getInstanceSignature);
    if (!getInstance) {
        env->ExceptionClear();
        return false;
    }
    jobject local = env->CallStaticObjectMethod(s.cls, getInstance);
    if (ClearJavaException(env) || !local) return false;
    s.instance = env->NewGlobalRef(local);
    env->DeleteLocalRef(local);
    return true;
}

std::string ToText(JNIEnv* env, jstring s) {
    if (!s) return std::string();
    const char* chars = env->GetStringUTFChars(s, nullptr);
    if (!chars) return std::string();
    std::string text(chars);
    env->ReleaseStringUTFChars(s, chars);
    return text;
}

}  // namespace vorn::bridge
