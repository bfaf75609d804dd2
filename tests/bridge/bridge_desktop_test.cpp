// The desktop edition of the app's Java layer (the runner's jar, no doubles): it declares every
// method the bridge calls, reads its device profile, and answers through the natives at the
// next frame on the draining thread. The interface object's natives are bound to this
// process's copy of the bridge, so the test sees what they do.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/vorn_friends.h"
#include "bridge/vorn_friends_lua.h"
#include "engine/app/application.h"
#include "jni/jni_support.h"
#include "tests/bridge/bridge_call_table.h"
#include "tests/bridge/java_statics.h"
#include "tests/support/jvm.h"
#include "tests/support/temp_dir.h"

extern "C" {
// Declared by hand so that SetUp below can take the addresses of the natives linked into this
// executable. RegisterNatives takes each one as a bare void*, so nothing checks these parameter
// lists against the signature strings registered with them; a change here has to be repeated
// there.
JNIEXPORT void JNICALL Java_com_vornstudio_platform_VornFriendsInterfaceForCpp_nativeOnSelectPhotoResult(JNIEnv*,
                                                                                                         jobject, jlong,
                                                                                                         jboolean);
JNIEXPORT void JNICALL Java_com_vornstudio_platform_VornFriendsInterfaceForCpp_nativeOnSendSMSResult(JNIEnv*, jobject,
                                                                                                     jlong, jboolean);
JNIEXPORT void JNICALL Java_com_vornstudio_platform_VornFriendsInterfaceForCpp_nativeOnSendMMSResult(JNIEnv*, jobject,
                                                                                                     jlong, jboolean);
JNIEXPORT void JNICALL Java_com_vornstudio_platform_VornFriendsInterfaceForCpp_nativeOnRemoteNotificationReceived(
    JNIEnv*, jobject, jlong, jstring);
JNIEXPORT void JNICALL Java_com_vornstudio_platform_VornFriendsInterfaceForCpp_nativeOnGooglePlayServicesSignedIn(
    JNIEnv*, jobject, jlong, jboolean, jstring);
}

namespace vorn::test {
namespace {

// AddToSeen appends what the scripts report and DrawFrame appends the frames, so one vector holds
// their order relative to each other. It outlives a test, so a test that fills it clears it at its
// end.
std::vector<std::string> g_seen;  // callbacks and frames, in the order they came (GL thread only)

// Stands in for the engine's frame: the renderer glue calls it after the queued answers.
void JNICALL DrawFrame(JNIEnv*, jclass, jfloat) { g_seen.push_back("frame"); }

// JNINativeMethod holds its name and signature as plain char*, so the literals need their const
// cast away; registration only reads them.
char* c(const char* s) { return const_cast<char*>(s); }
// F is deduced from the function, so natives with different parameter lists go through the same
// helper.
template <class F>
void* fn(F* f) {
    return reinterpret_cast<void*>(f);
}

// The profile lives in a directory of the test's own, named before the Java layer first reads it.
class DesktopEdition : public ::testing::Environment {
public:
    // A function-local static: the directory is made on the first call and lasts until the process
    // exits, so SetUp, the Java layer and the tests all see the same one.
    static TempDir& writable() {
        static TempDir dir;
        return dir;
    }
    // The file name is appended directly because the directory's path already ends with "/".
    static std::string profilePath() { return writable().path() + "device.properties"; }

    // gtest runs this once before the first test, which is what gets both properties in place
    // before a test makes the Java layer read them. A fatal failure in here makes gtest skip the
    // tests.
    void SetUp() override {
        vorn::jni::setJavaVM(testJvm());
        JavaClass system("java/lang/System");
        // System.setProperty returns the previous value as a String, so it is called through
        // callText and the result is dropped.
        const char* set = "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;";
        system.callText("setProperty", set, JString("vorn.device").get(), JString(profilePath().c_str()).get());
        std::string dir = writable().path();
        // Java is given "/tmp/x" for a directory "/tmp/x/"; the profile test adds the slash back
        // before it compares the storage path.
        dir.pop_back();  // no trailing "/"
        system.callText("setProperty", set, JString("vorn.writable").get(), JString(dir.c_str()).get());

        JNIEnv* env = testEnv();
        // Explicit registration binds the Java methods to the functions in this executable, with
        // no library lookup by name. In the signatures J is the jlong and Z the jboolean that
        // follow the two standard JNI arguments; a name or signature that the class does not
        // declare makes RegisterNatives fail.
        const JNINativeMethod natives[] = {
            {c("nativeOnSelectPhotoResult"), c("(JZ)V"),
             fn(Java_com_vornstudio_platform_VornFriendsInterfaceForCpp_nativeOnSelectPhotoResult)},
            {c("nativeOnSendSMSResult"), c("(JZ)V"),
             fn(Java_com_vornstudio_platform_VornFriendsInterfaceForCpp_nativeOnSendSMSResult)},
            {c("nativeOnSendMMSResult"), c("(JZ)V"),
             fn(Java_com_vornstudio_platform_VornFriendsInterfaceForCpp_nativeOnSendMMSResult)},
            {c("nativeOnRemoteNotificationReceived"), c("(JLjava/lang/String;)V"),
             fn(Java_com_vornstudio_platform_VornFriendsInterfaceForCpp_nativeOnRemoteNotificationReceived)},
            {c("nativeOnGooglePlayServicesSignedIn"), c("(JZLjava/lang/String;)V"),
             fn(Java_com_vornstudio_platform_VornFriendsInterfaceForCpp_nativeOnGooglePlayServicesSignedIn)},
        };
        JavaClass carrier("com/vornstudio/platform/VornFriendsInterfaceForCpp");
        ASSERT_EQ(env->RegisterNatives(carrier.get(), natives, std::size(natives)), JNI_OK);
        // Binding the renderer's native to DrawFrame lets a test draw a frame without an engine:
        // the call only leaves "frame" in g_seen. The Java method is static, so DrawFrame takes a
        // jclass where the natives above take a jobject.
        const JNINativeMethod frame[] = {{c("nativeOnDrawFrame"), c("(F)V"), fn(DrawFrame)}};
        JavaClass renderer("com/vornstudio/host/Renderer");
        ASSERT_EQ(env->RegisterNatives(renderer.get(), frame, 1), JNI_OK);
    }
};

// Reads "key=value" lines literally: nothing is trimmed and no escapes are decoded. Blank lines,
// "#" lines and lines without "=" are skipped, the last of two equal keys wins, and a file that
// can't be opened gives an empty map.
std::map<std::string, std::string> ReadProfile(const std::string& path) {
    std::map<std::string, std::string> values;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        // The split is at the first "=", so "api.url=a?b=c" gives the key "api.url" and the value
        // "a?b=c".
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// Checks by lookup alone and calls none of the methods, so a renamed method or a changed signature
// shows up here by name instead of as a default answer from the bridge.
TEST(Desktop, DeclaresEveryMethodTheBridgeCallsWithItsSignature) {
    JNIEnv* env = testEnv();
    JavaClass friends("com/vornstudio/platform/VornFriends");
    ASSERT_NE(friends.get(), nullptr);
    EXPECT_NE(env->GetStaticMethodID(friends.get(), "getInstance", "()Lcom/vornstudio/platform/VornFriends;"), nullptr);
    env->ExceptionClear();
    for (const BridgeCall& row : BridgeCalls()) {
        // A row without a method answers without calling Java, so there is nothing to look up.
        if (row.method.empty()) continue;
        // The signature includes the return type, so a Java method that keeps its name and
        // parameters but returns another type is not found either.
        EXPECT_NE(env->GetMethodID(friends.get(), row.method.c_str(), row.signature.c_str()), nullptr)
            << row.method << row.signature;
        // A failed lookup leaves a NoSuchMethodError pending, and most JNI calls are not allowed
        // until it is cleared. Clearing it lets the loop go on and report every mismatch in one
        // run.
        env->ExceptionClear();
    }
    // isStatic picks the lookup function, because GetMethodID does not find static methods.
    // Constructors are looked up under the name "<init>" with a void return.
    struct Member {
        const char* cls;
        const char* name;
        const char* signature;
        bool isStatic;
    };
    const Member members[] = {
        {"com/vornstudio/platform/VornFriendsInterfaceForCpp", "<init>", "(J)V", false},
        {"com/vornstudio/platform/VornFriendsInterfaceForCpp", "nativeOnSelectPhotoResult", "(JZ)V", false},
        {"com/vornstudio/platform/VornFriendsInterfaceForCpp", "nativeOnSendSMSResult", "(JZ)V", false},
        {"com/vornstudio/platform/VornFriendsInterfaceForCpp", "nativeOnSendMMSResult", "(JZ)V", false},
        {"com/vornstudio/platform/VornFriendsInterfaceForCpp", "nativeOnRemoteNotificationReceived",
         "(JLjava/lang/String;)V", false},
        {"com/vornstudio/platform/VornFriendsInterfaceForCpp", "nativeOnGooglePlayServicesSignedIn",
         "(JZLjava/lang/String;)V", false},
        {"com/adbrix/ADBrix", "getInstance", "()Lcom/adbrix/ADBrix;", true},
        {"com/adbrix/ADBrix", "getReferralKey", "()J", false},
        {"com/adbrix/ADBrixInterfaceForCpp", "<init>", "(J)V", false},
    };
    for (const Member& m : members) {
        JavaClass cls(m.cls);
        jmethodID id = m.isStatic ? env->GetStaticMethodID(cls.get(), m.name, m.signature)
                                  : env->GetMethodID(cls.get(), m.name, m.signature);
        EXPECT_NE(id, nullptr) << m.cls << "." << m.name << m.signature;
        env->ExceptionClear();
    }
}

TEST(Desktop, TheFirstUseWritesTheDefaultProfileOfAGooglePlayAndroidPhone) {
    // This call comes before ReadProfile because the first use of the Java layer is what writes
    // the file.
    EXPECT_EQ(VornGetPackageName(), "com.vornstudio.game");
    // A snapshot taken before the device id is asked for. That file["deviceId"] matches below
    // therefore shows that the id was already stored with the first write, not added by the later
    // call.
    auto file = ReadProfile(DesktopEdition::profilePath());
    EXPECT_EQ(file["packageName"], "com.vornstudio.game");
    EXPECT_EQ(VornGetOSVersion(), "Android 4.4.2");
    EXPECT_EQ(file["osVersion"], "Android 4.4.2");
    std::string id = VornGetDeviceId();
    EXPECT_EQ(id.size(), 16u);
    EXPECT_EQ(file["deviceId"], id) << "made once and kept in the file";
    std::string writable = DesktopEdition::writable().path();
    // SetUp passed the directory without its last "/", so it is put back for the comparison.
    EXPECT_EQ(VornGetExternalStoragePath() + "/", writable);
    EXPECT_FALSE(VornGetDeviceModel().empty());
    EXPECT_EQ(VornGetSimCountry(), "kr");

    // The SDK's Java layer reads the same file: its facts are the bridge's, its settings are in it.
    JavaClass sdk("com/vorngames/api/Utility");
    // The four getters below all take nothing and return a String, so they share this signature.
    const char* text = "()Ljava/lang/String;";
    EXPECT_EQ(sdk.callText("getDeviceIdOrMac", text), id);
    EXPECT_EQ(sdk.callText("getCountryCode", text), "kr");
    EXPECT_EQ(sdk.callText("getDeviceModel", text), VornGetDeviceModel());
    EXPECT_EQ(sdk.callText("getMarketName", text), "GOOG");
    EXPECT_EQ(sdk.callText("getClientData", text), "");
    EXPECT_EQ(file["market"], "GOOG");
    // count is used because file[key] would insert a missing key and hide its absence; the value
    // itself may be empty.
    for (const char* key : {"clientdata", "clientdata.file", "api.url", "store.purchase", "facebook.id"})
        EXPECT_EQ(file.count(key), 1u) << key << " is written for the team to fill in";

    double lat = 0, lon = 0;
    EXPECT_TRUE(VornGetLocation(lat, lon));
    EXPECT_DOUBLE_EQ(lat, 37.5665);
    EXPECT_DOUBLE_EQ(lon, 126.978);
    EXPECT_TRUE(VornGetSMSAvailability());
    EXPECT_FALSE(VornIsApplicationInstalled("com.kakao.talk"));
    EXPECT_FALSE(VornSendKakaoLink("a", "b", "c"));
    EXPECT_EQ(ADBrixGetReferralKey(), 0);

    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    VornFriendsLua bridge;
    bridge.VornFriendsLuaInit(L, nullptr);
    // luaL_dostring gives 0 on success and otherwise leaves the error on top of the stack, where
    // the message below picks it up. The chunk checks both sides: the two flags that must be set
    // and the six that must not.
    ASSERT_EQ(luaL_dostring(L,
                            "assert(VornFriends.vorn and VornFriends.android) "
                            "assert(not (VornFriends.kakao or VornFriends.line or VornFriends.cn360 or "
                            "VornFriends.gsp or VornFriends.china or VornFriends.iOS))"),
              0)
        << lua_tostring(L, -1);
    lua_close(L);
}

// Records on which thread each result came, and passes it on to the scripts.
class ThreadCheckingBridge : public VornFriendsLua {
public:
    // One entry per result, added before the script callback runs, so a failing script does not
    // lose it.
    std::vector<std::thread::id> threads;
    void OnSelectPhotoResult(bool ok) override {
        threads.push_back(std::this_thread::get_id());
        VornFriendsLua::OnSelectPhotoResult(ok);
    }
    void OnSendSMSResult(bool ok) override {
        threads.push_back(std::this_thread::get_id());
        VornFriendsLua::OnSendSMSResult(ok);
    }
    void OnSendMMSResult(bool ok) override {
        threads.push_back(std::this_thread::get_id());
        VornFriendsLua::OnSendMMSResult(ok);
    }
    // Each override ends in the base class method, which calls the Lua function; without that the
    // test would see the threads but none of the texts.
    void OnGooglePlayServicesSignedIn(bool ok, const char* text) override {
        threads.push_back(std::this_thread::get_id());
        VornFriendsLua::OnGooglePlayServicesSignedIn(ok, text);
    }
};

// Registered in Lua as "seen". An argument that is neither a string nor a number raises a Lua
// error, so the callbacks convert booleans and nil with tostring first.
int AddToSeen(lua_State* L) {
    g_seen.push_back(luaL_checkstring(L, 1));
    return 0;
}

// Five requests go out, four from a script and one from another thread, and their answers must
// stay queued until onDrawFrame runs them on this thread, ahead of the frame itself.
TEST(Desktop, AnswersArriveBeforeTheNextFrameOnTheThreadThatDrawsIt) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "seen", &AddToSeen);
    ThreadCheckingBridge bridge;
    bridge.VornFriendsLuaInit(L, nullptr);
    // Hands the object to the Java side; the earlier VornFriendsLuaInit only fills the script
    // table. Both are needed for an answer to travel from Java through the object to the Lua
    // functions.
    VornFriendsInit(&bridge);
    ASSERT_EQ(luaL_dostring(L, R"(
        function VornFriends.OnSendSMSResult(ok) seen('sms ' .. tostring(ok)) end
        function VornFriends.OnSendMMSResult(ok) seen('mms ' .. tostring(ok)) end
        function VornFriends.OnSelectPhotoResult(ok) seen('photo ' .. tostring(ok)) end
        function VornFriends.OnGooglePlayServicesSignedIn(ok, text) seen('gps ' .. tostring(ok) .. ' ' .. tostring(text)) end
        VornFriends.SendSMS('010-1234', 'hi')
        assert(VornFriends.SendMMS('010-1234', 'subject', 'text', '/a.png') == true)
        VornFriends.SelectPhoto(256, 256)
        VornFriends.GooglePlayServicesBeginUserInitiatedSignIn()
        assert(VornFriends.GooglePlayServicesIsSingedIn() == false)
    )"),
              0)
        << lua_tostring(L, -1);
    // A call from another attached thread (the patch thread does this) answers the same way.
    std::thread([] {
        // A JNIEnv belongs to one thread, so a native thread has to be attached to the VM while it
        // calls Java. The join right after it puts this request last in the queue and before the
        // frame.
        vorn::jni::ScopedAttach attach("bridge-test");
        VornSendSMS("010-9876", "from elsewhere");
    }).join();
    EXPECT_TRUE(g_seen.empty()) << "nothing is answered before the next frame";

    // Runs the frame on the test's own thread, which makes it the thread that the recorded ids are
    // compared with.
    JavaClass("com/vornstudio/host/Renderer").callVoid("onDrawFrame", "(F)V", jfloat(1.0f / 30));
    // The order is that of the requests: SMS, MMS, photo and sign-in from the script, then the
    // other thread's SMS, then the frame. The photo answer is false because the desktop picks no
    // photo.
    EXPECT_EQ(g_seen, (std::vector<std::string>{"sms true", "mms true", "photo false", "gps true Player", "sms true",
                                                "frame"}));
    for (std::thread::id t : bridge.threads) EXPECT_EQ(t, std::this_thread::get_id());
    // The script saw false right after it began the sign-in; the state is true only now that the
    // answer has been delivered.
    EXPECT_TRUE(VornGooglePlayServicesIsSingedIn());
    VornGooglePlayServicesSignOut();
    EXPECT_FALSE(VornGooglePlayServicesIsSingedIn());
    lua_close(L);
    g_seen.clear();
}

// The test passes this object to nobody, so a notification can reach it only through what its
// ve::Application base provides.
class NotifiedApp : public ve::Application {
public:
    std::vector<std::string> notifications;
    bool applicationDidFinishLaunching() override { return true; }
    // Building a std::string from a null pointer is undefined, so this relies on a null Java text
    // arriving as "".
    void applicationDidReceiveRemoteNotification(const char* text) override { notifications.push_back(text); }
};

TEST(Desktop, TheActivitysNotificationReachesTheApplicationUnchangedAndNullAsEmpty) {
    NotifiedApp app;
    VornFriendsCallback* none = nullptr;
    VornFriendsInit(none);  // the game's interface object: the notification does not use its value
    JavaClass activity("com/vornstudio/host/GameActivity");
    const char* signature = "(Ljava/lang/String;)V";
    // The last character is four bytes in UTF-8, while JNI's modified UTF-8 writes it as two
    // three-byte surrogates. Comparing the exact bytes shows that the text is converted in both
    // directions; the quotes and the newline must also pass unescaped.
    activity.callVoid("onNotification", signature, JString("say \"hi\"\nthen \xf0\x9f\x98\x80").get());
    activity.callVoid("onNotification", signature, jobject(nullptr));
    EXPECT_EQ(app.notifications, (std::vector<std::string>{"say \"hi\"\nthen \xf0\x9f\x98\x80", ""}));
}

}  // namespace
}  // namespace vorn::test

// gtest takes ownership of the environment and deletes it, so there is no delete here. It has to
// be added before the tests start.
int main(int argc, char** argv) {
    ::testing::AddGlobalTestEnvironment(new vorn::test::DesktopEdition);
    return vorn::test::runTestsWithJvm(argc, argv);
}
