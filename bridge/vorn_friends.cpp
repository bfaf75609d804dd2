// Identity store, set-up, the special-case calls and the native callbacks of the platform bridge.
#include "bridge/vorn_friends.h"

#include <sys/time.h>

#include <cstring>

#include "bridge/java_call.h"
#include "bridge/platform_singleton.h"
#include "engine/app/application.h"

namespace vorn::bridge {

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
        env->ExceptionClear();
        return;
    }
    jmethodID ctor = env->GetMethodID(cls, "<init>", "(J)V");
    if (ctor) {
        jobject carrier = env->NewObject(cls, ctor, static_cast<jlong>(reinterpret_cast<intptr_t>(callback)));
        ClearJavaException(env);
        if (carrier) env->DeleteLocalRef(carrier);  // the Java side keeps it
    } else {
        env->ExceptionClear();
    }
    env->DeleteLocalRef(cls);
}

}  // namespace vorn::bridge

using vorn::bridge::CallJava;
using vorn::bridge::PlatformSingleton;

namespace {
int vornGameId = 0;
char vornMarketName[16];
char vornAppVersion[16];
char vornPlatformId[32];

void CopyText(char* dst, size_t size, const char* src) {
    std::strncpy(dst, src ? src : "", size - 1);
    dst[size - 1] = '\0';
}
}  // namespace

void VornFriendsInit(VornFriendsCallback* cb) {
    vorn::bridge::CreateCallbackCarrier("com/vornstudio/platform/VornFriendsInterfaceForCpp", cb);
}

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

bool VornGetLocation(double& a, double& b) {
    JNIEnv* env = vorn::bridge::BridgeEnv();
    if (!env || !vorn::bridge::EnsureSingleton(env, PlatformSingleton())) return false;
    jmethodID id = env->GetMethodID(PlatformSingleton().cls, "getLocation", "([D)Z");
    if (!id) {
        env->ExceptionClear();
        return false;
    }
    jdoubleArray array = env->NewDoubleArray(2);
    if (!array) {
        vorn::bridge::ClearJavaException(env);
        return false;
    }
    jboolean found = env->CallBooleanMethod(PlatformSingleton().instance, id, array);
    bool ok = !vorn::bridge::ClearJavaException(env) && found == JNI_TRUE;
    if (ok) {
        jdouble* values = env->GetDoubleArrayElements(array, nullptr);
        a = values[0];
        b = values[1];
        env->ReleaseDoubleArrayElements(array, values, JNI_ABORT);  // nothing to copy back
    }
    env->DeleteLocalRef(array);
    return ok;
}

void VornPurchaseItem(const char* a, const char* b) {
    // Without a product both Java arguments are null.
    CallJava<void, const char*, const char*>(PlatformSingleton(), "purchaseItem", a, a ? b : nullptr);
}

void VornOpenAppStore(const char*, const char* b) { VornStartWebPage(b); }
bool VornCanMakePayment() { return true; }
void VornExcludePathFromBackup(const char*) {}
void VornGuestLoginKakao() {}
void VornGuestLogoutKakao() {}

// ---- native methods of "com/vornstudio/platform/VornFriendsInterfaceForCpp" ----

namespace {
VornFriendsCallback* CallbackOf(jlong address) {
    return reinterpret_cast<VornFriendsCallback*>(static_cast<intptr_t>(address));
}

// A Java string as a temporary text for the length of one call.
class TempText {
public:
    TempText(JNIEnv* env, jstring s) : m_env(env), m_s(s), m_chars(s ? env->GetStringUTFChars(s, nullptr) : nullptr) {}
    ~TempText() {
        if (m_chars) m_env->ReleaseStringUTFChars(m_s, m_chars);
    }
    const char* get() const { return m_chars; }

private:
    JNIEnv* m_env;
    jstring m_s;
    const char* m_chars;
};
}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_vornstudio_platform_VornFriendsInterfaceForCpp_nativeOnSelectPhotoResult(
    JNIEnv*, jobject, jlong cb, jboolean value) {
    if (auto* c = CallbackOf(cb)) c->OnSelectPhotoResult(value == JNI_TRUE);
}

JNIEXPORT void JNICALL Java_com_vornstudio_platform_VornFriendsInterfaceForCpp_nativeOnSendSMSResult(
    JNIEnv*, jobject, jlong cb, jboolean value) {
    if (auto* c = CallbackOf(cb)) c->OnSendSMSResult(value == JNI_TRUE);
}

JNIEXPORT void JNICALL Java_com_vornstudio_platform_VornFriendsInterfaceForCpp_nativeOnSendMMSResult(
    JNIEnv*, jobject, jlong cb, jboolean value) {
    if (auto* c = CallbackOf(cb)) c->OnSendMMSResult(value == JNI_TRUE);
}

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
