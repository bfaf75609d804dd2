#include "bridge/java_call.h"

namespace vorn::bridge {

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
    if (vorn::jni::clearException(env) || !local) return false;
    s.instance = env->NewGlobalRef(local);
    env->DeleteLocalRef(local);
    return true;
}

jmethodID FindMethod(JNIEnv* env, jclass cls, const char* name, const char* signature) {
    jmethodID id = env->GetMethodID(cls, name, signature);
    // A method this edition lacks is no error: its NoSuchMethodError is dropped unlogged.
    if (!id) env->ExceptionClear();
    return id;
}

}  // namespace vorn::bridge
