// Identity store, set-up, the special-case calls and the native callbacks of the platform bridge.
#include "bridge/vorn_friends.h"

#include <sys/time.h>

#include <cstring>
#include <string>

#include "bridge/java_call.h"
#include "bridge/platform_singleton.h"
#include "engine/app/application.h"

namespace vorn::bridge {

// Built on the first call, so code that runs during static start-up can already use it. The one
// object is shared by the CallJava wrappers and VornGetLocation; EnsureSingleton must have
// succeeded before cls and instance are read directly.
JavaSingleton& PlatformSingleton() {
    static JavaSingleton s{"com/vornstudio/platform/VornFriends", "()Lcom/vornstudio/platform/VornFriends;"};
    return s;
}

// Creates the Java interface object that carries `callback` back in every native callback.
void CreateCallbackCarrier(const char* className, void* callback) {
    JNIEnv* env = BridgeEnv();
    if (!env) return;
    jclass cls = env->FindClass(className);
    if (!cls) {
        // A failed FindClass leaves a Java exception pending, and most JNI calls are forbidden
        // until it is cleared.
        env->ExceptionClear();
        return;
    }
    if (jmethodID ctor = FindMethod(env, cls, "<init>", "(J)V")) {
        // The pointer travels as a 64-bit number and CallbackOf reverses the casts. On a 32-bit
        // build 0x90001000 may widen to 0xFFFFFFFF90001000, and narrowing to intptr_t gives
        // 0x90001000 back. No ownership moves, so the callback object must outlive the native
        // calls that carry its address.
        jobject carrier = env->NewObject(cls, ctor, static_cast<jlong>(reinterpret_cast<intptr_t>(callback)));
        vorn::jni::clearException(env);
        if (carrier) env->DeleteLocalRef(carrier);  // the Java side keeps it
    }
    env->DeleteLocalRef(cls);
}

}  // namespace vorn::bridge

using vorn::bridge::CallJava;
using vorn::bridge::PlatformSingleton;

namespace {
int vornGameId = 0;
// Static storage starts zeroed, so the getters return an empty text until something is stored.
char vornMarketName[16];
char vornAppVersion[16];
char vornPlatformId[32];

// strncpy writes no terminator when the source fills the count, so the last byte is set by hand.
// With size 16, a 20-byte text keeps its first 15 bytes; a null source gives an empty text.
void CopyText(char* dst, size_t size, const char* src) {
    std::strncpy(dst, src ? src : "", size - 1);
    dst[size - 1] = '\0';
}
}  // namespace

// The address must be taken from exactly this type, because CallbackOf casts it straight back to
// VornFriendsCallback.
void VornFriendsInit(VornFriendsCallback* cb) {
    vorn::bridge::CreateCallbackCarrier("com/vornstudio/platform/VornFriendsInterfaceForCpp", cb);
}

// Only the first call with a non-zero id takes effect. After a call with id 7, a call with id 8
// returns false and leaves the id, market and revision as they were.
bool VornFriendsInit(int gameId, const char* market, const char* revision) {
    if (gameId == 0 || vornGameId != 0) return false;
    vornGameId = gameId;
    CopyText(vornMarketName, sizeof vornMarketName, market);
    CopyText(vornAppVersion, sizeof vornAppVersion, revision);
    return true;
}

const char* VornGetMarketName() { return vornMarketName; }
const char* VornGetAppRevision() { return vornAppVersion; }
const char* VornGetPlatformId() { return vornPlatformId; }

void VornSetPlatformId(const char* id) {
    if (id) CopyText(vornPlatformId, sizeof vornPlatformId, id);
}

double VornGetTimeOfDay() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6;
}

// The outputs are written only when Java returns true without an exception; every other path
// leaves them as the caller set them.
bool VornGetLocation(double& a, double& b) {
    JNIEnv* env = vorn::bridge::BridgeEnv();
    if (!env || !vorn::bridge::EnsureSingleton(env, PlatformSingleton())) return false;
    jmethodID id = vorn::bridge::FindMethod(env, PlatformSingleton().cls, "getLocation", "([D)Z");
    if (!id) return false;
    jdoubleArray array = env->NewDoubleArray(2);
    if (!array) {
        vorn::jni::clearException(env);
        return false;
    }
    jboolean found = env->CallBooleanMethod(PlatformSingleton().instance, id, array);
    // The exception is cleared first, whatever the result, because GetDoubleArrayRegion must not
    // run with one pending.
    bool ok = !vorn::jni::clearException(env) && found == JNI_TRUE;
    if (ok) {
        jdouble values[2] = {0, 0};
        env->GetDoubleArrayRegion(array, 0, 2, values);  // a copy: nothing goes back to Java
        a = values[0];
        b = values[1];
    }
    // On an attached native thread, local references otherwise pile up until the thread detaches.
    env->DeleteLocalRef(array);
    return ok;
}

void VornPurchaseItem(const char* a, const char* b) {
    // Without a product both Java arguments are null.
    CallJava<void, const char*, const char*>(PlatformSingleton(), "purchaseItem", a, a ? b : nullptr);
}

// Drops the first text and opens the second as a web page, so it still reaches Java through
// VornStartWebPage.
void VornOpenAppStore(const char*, const char* b) { VornStartWebPage(b); }
bool VornCanMakePayment() { return true; }
void VornExcludePathFromBackup(const char*) {}
void VornGuestLoginKakao() {}
void VornGuestLogoutKakao() {}

// ---- native methods of "com/vornstudio/platform/VornFriendsInterfaceForCpp" ----

namespace {
// Address 0 becomes a null pointer, which the handlers that use it test before calling.
VornFriendsCallback* CallbackOf(jlong address) {
    return reinterpret_cast<VornFriendsCallback*>(static_cast<intptr_t>(address));
}

// A Java string as a temporary text for the length of one call; a null string gives null.
class TempText {
public:
    // Null is remembered separately because std::string cannot express it. The pointer from get()
    // refers to m_text and dies with this object.
    TempText(JNIEnv* env, jstring s) : m_null(s == nullptr), m_text(vorn::jni::toUtf8(env, s)) {}
    const char* get() const { return m_null ? nullptr : m_text.c_str(); }

private:
    bool m_null;
    std::string m_text;
};
}  // namespace

extern "C" {

// Unless registered explicitly, the JVM finds these functions by exported names built from
// package, class and method, so a rename must be made on both sides.
JNIEXPORT void JNICALL Java_com_vornstudio_platform_VornFriendsInterfaceForCpp_nativeOnSelectPhotoResult(
    JNIEnv*, jobject, jlong cb, jboolean value) {
    if (auto* c = CallbackOf(cb)) c->OnSelectPhotoResult(value == JNI_TRUE);
}

JNIEXPORT void JNICALL Java_com_vornstudio_platform_VornFriendsInterfaceForCpp_nativeOnSendSMSResult(JNIEnv*, jobject,
                                                                                                     jlong cb,
                                                                                                     jboolean value) {
    if (auto* c = CallbackOf(cb)) c->OnSendSMSResult(value == JNI_TRUE);
}

JNIEXPORT void JNICALL Java_com_vornstudio_platform_VornFriendsInterfaceForCpp_nativeOnSendMMSResult(JNIEnv*, jobject,
                                                                                                     jlong cb,
                                                                                                     jboolean value) {
    if (auto* c = CallbackOf(cb)) c->OnSendMMSResult(value == JNI_TRUE);
}

// The carried address is ignored: the shared application object receives the text, and a null text
// reaches it as an empty one.
JNIEXPORT void JNICALL Java_com_vornstudio_platform_VornFriendsInterfaceForCpp_nativeOnRemoteNotificationReceived(
    JNIEnv* env, jobject, jlong, jstring text) {
    TempText t(env, text);
    if (ve::Application* app = ve::Application::sharedApplication())
        app->applicationDidReceiveRemoteNotification(t.get() ? t.get() : "");
}

JNIEXPORT void JNICALL Java_com_vornstudio_platform_VornFriendsInterfaceForCpp_nativeOnGooglePlayServicesSignedIn(
    JNIEnv* env, jobject, jlong cb, jboolean value, jstring text) {
    TempText t(env, text);
    if (auto* c = CallbackOf(cb)) c->OnGooglePlayServicesSignedIn(value == JNI_TRUE, t.get());
}

}  // extern "C"
