#pragma once
// The native methods of the SDK's Java classes (Vorn, Utility, NativeSupport). Android finds
// them by their JNI names in the loaded library; a process that starts its own VM binds them
// with registerNatives.
#include <jni.h>

extern "C" {
JNIEXPORT jboolean JNICALL Java_com_vorngames_api_Vorn_initSDK(JNIEnv* env, jclass cls);
JNIEXPORT void JNICALL Java_com_vorngames_api_Vorn_setTestMode(JNIEnv* env, jclass cls);
JNIEXPORT void JNICALL Java_com_vorngames_api_Vorn_gameLaunched(JNIEnv* env, jclass cls);
JNIEXPORT void JNICALL Java_com_vorngames_api_Vorn_addPushToken(JNIEnv* env, jclass cls);
JNIEXPORT jint JNICALL Java_com_vorngames_api_Vorn_getGameid(JNIEnv* env, jclass cls);
JNIEXPORT jstring JNICALL Java_com_vorngames_api_Vorn_getLaunchInfo(JNIEnv* env, jclass cls);
JNIEXPORT void JNICALL Java_com_vorngames_api_Vorn_setLaunchInfo(JNIEnv* env, jclass cls, jstring url, jstring content);
JNIEXPORT void JNICALL Java_com_vorngames_api_Vorn_removeLaunchInfo(JNIEnv* env, jclass cls);
JNIEXPORT jint JNICALL Java_com_vorngames_api_Vorn_getLoggedInUid(JNIEnv* env, jclass cls);
JNIEXPORT void JNICALL Java_com_vorngames_api_Utility_sendReferrer(JNIEnv* env, jclass cls, jstring event, jint gameId);
JNIEXPORT void JNICALL Java_com_vorngames_api_NativeSupport_CallNative(JNIEnv* env, jclass cls, jint id, jstring json);
JNIEXPORT void JNICALL Java_com_vorngames_api_NativeSupport_UnregisterNativeCallback(JNIEnv* env, jclass cls, jint id);
}

namespace VornSDK {

// Binds the functions above to the native methods of Vorn, Utility and NativeSupport. False
// (with the Java exception cleared) when a class or one of its native methods is missing.
bool registerNatives(JNIEnv* env);

}  // namespace VornSDK
