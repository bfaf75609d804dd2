/*
 * Keeps the JNI class names in one place, in the slash form FindClass expects, for both the calls
 * into Java and the binding of native methods.
 */
#pragma once
// JNI names of the SDK's Java classes.
namespace VornSDK::java_classes {

inline constexpr const char kVorn[] = "com/vorngames/api/Vorn";
inline constexpr const char kUtility[] = "com/vorngames/api/Utility";
inline constexpr const char kNativeSupport[] = "com/vorngames/api/NativeSupport";
// A dollar sign separates a nested class from its outer one.
inline constexpr const char kKakao[] = "com/vorngames/api/NativeSupport$NativeKakao";
inline constexpr const char kPreferences[] = "com/vorngames/api/NativeSupport$NativeSharedPreferences";
inline constexpr const char kHttpRequest[] = "com/vorngames/api/NativeSupport$NativeHttpRequest";
inline constexpr const char kPayment[] = "com/vorngames/api/NativeSupport$NativePayment";
inline constexpr const char kFacebook[] = "com/vorngames/api/NativeSupport$NativeFacebook";

}  // namespace VornSDK::java_classes
