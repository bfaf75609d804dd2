/*
 * Lets the SDK tests work with Java inside the test process: it starts a JVM, calls static Java
 * methods by name and signature, and reads back what a recorder class noted. startSdkJvm has to
 * succeed before the Java helpers are used, since they share the one JNIEnv it keeps. A typical
 * test posts through the SDK, finds the post among the recorded calls, answers one of its two ids
 * from Java and then drains the callback queue. SdkFixture returns the SDK's globals, the
 * preferences, the recorder and the log to a known state before each test.
 */
#include "tests/sdk/jvm_fixture.h"

#include <cctype>
#include <cstdarg>

#include "jni/jni_support.h"
#include "platform/android_log.h"
#include "sdk/callback_queue.h"
#include "sdk/crypto.h"
#include "sdk/friends.h"
#include "sdk/http_request.h"
#include "sdk/java_classes.h"
#include "sdk/jni_entry_points.h"
#include "sdk/notifications.h"
#include "sdk/session.h"
#include "sdk/shared_preferences.h"
#include "tests/support/jvm.h"

namespace vorn::test {

namespace {

// Null until startSdkJvm. A JNIEnv belongs to one thread, so the helpers have to be called on the
// thread that started the JVM.
JNIEnv* s_env = nullptr;
constexpr const char kRecorder[] = "com/vorngames/api/Recorder";
using VornSDK::java_classes::kPreferences;

// Looks up a static method and hands the class back through cls as a local reference, which the
// caller releases after the call. A null result has already been reported as a test failure, so
// callers just return.
jmethodID method(jclass* cls, const char* className, const char* name, const char* signature) {
    *cls = s_env->FindClass(className);
    if (!*cls) {
        // The pending exception has to be cleared, because most JNI calls are not allowed while
        // one is waiting.
        s_env->ExceptionDescribe();
        s_env->ExceptionClear();
        ADD_FAILURE() << "no class " << className;
        return nullptr;
    }
    jmethodID id = s_env->GetStaticMethodID(*cls, name, signature);
    if (!id) {
        s_env->ExceptionDescribe();
        s_env->ExceptionClear();
        ADD_FAILURE() << "no method " << className << "." << name << signature;
    }
    return id;
}

// Called right after each Java call, before further JNI work. A Java exception becomes a test
// failure that names the method, and the test goes on.
void checkException(const char* name) {
    if (!s_env->ExceptionCheck()) return;
    s_env->ExceptionDescribe();
    s_env->ExceptionClear();
    ADD_FAILURE() << "Java exception in " << name;
}

// Real UTF-8 (jni/, checked there against Java's own encoder), as the SDK's texts are.
std::string text(jstring s) {
    // Null gets a text of its own, so it differs from an empty string. Otherwise the function
    // takes over s and releases it.
    if (!s) return "<null>";
    std::string result = vorn::jni::toUtf8(s_env, s);
    s_env->DeleteLocalRef(s);
    return result;
}

// Every part, empty ones included.
std::vector<std::string> split(const std::string& s, char separator) {
    // Starts with one empty part, so an empty text gives one part, and a text that ends with the
    // separator gives an empty last part.
    std::vector<std::string> parts(1);
    for (char c : s) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

}  // namespace

// The environment is stored first, then the JVM is handed to the JNI support code, and the native
// methods are registered last through that environment.
bool startSdkJvm(const std::string& classPath) {
    if (!startTestJvm({classPath})) return false;
    s_env = testEnv();
    vorn::jni::setJavaVM(testJvm());
    return VornSDK::registerNatives(s_env);
}

JNIEnv* jvmEnv() { return s_env; }

// Both callbacks keep a reference to outcomes, so the list has to live until the answer is drained
// or the callbacks are cleared.
void postRecordingOutcomes(const char* path, Json::Value& body, bool sessionFlag, std::vector<PostOutcome>& outcomes) {
    VornSDK::HttpRequest::postRequestJSON(
        path, body, sessionFlag,
        [&outcomes](Json::Value answer) {
            outcomes.push_back({true, answer, 0, "", Json::Value()});
        },
        [&outcomes](int code, std::string message, Json::Value otherInfos) {
            outcomes.push_back({false, Json::Value(), code, message, otherInfos});
        });
}

jstring javaString(const char* value) { return vorn::jni::toJString(s_env, value); }

// The variable arguments must fit the JNI signature, which the compiler cannot check; an "I" in it
// needs a jint.
void callJavaVoid(const char* className, const char* name, const char* signature, ...) {
    jclass cls;
    jmethodID id = method(&cls, className, name, signature);
    if (!id) return;
    va_list args;
    va_start(args, signature);
    s_env->CallStaticVoidMethodV(cls, id, args);
    va_end(args);
    checkException(name);
    s_env->DeleteLocalRef(cls);
}

jint callJavaInt(const char* className, const char* name, const char* signature, ...) {
    jclass cls;
    jmethodID id = method(&cls, className, name, signature);
    // A missing method gives 0 here, with the failure already reported by method().
    if (!id) return 0;
    va_list args;
    va_start(args, signature);
    jint result = s_env->CallStaticIntMethodV(cls, id, args);
    va_end(args);
    checkException(name);
    s_env->DeleteLocalRef(cls);
    return result;
}

bool callJavaBoolean(const char* className, const char* name, const char* signature, ...) {
    jclass cls;
    jmethodID id = method(&cls, className, name, signature);
    if (!id) return false;
    va_list args;
    va_start(args, signature);
    jboolean result = s_env->CallStaticBooleanMethodV(cls, id, args);
    va_end(args);
    checkException(name);
    s_env->DeleteLocalRef(cls);
    return result == JNI_TRUE;
}

std::string callJavaString(const char* className, const char* name, const char* signature, ...) {
    jclass cls;
    jmethodID id = method(&cls, className, name, signature);
    if (!id) return std::string();
    va_list args;
    va_start(args, signature);
    auto result = static_cast<jstring>(s_env->CallStaticObjectMethodV(cls, id, args));
    va_end(args);
    checkException(name);
    s_env->DeleteLocalRef(cls);
    // text() releases the returned string, so it must not be used afterwards.
    return text(result);
}

void setSystemProperty(const char* key, const char* value) {
    jstring k = javaString(key);
    jstring v = javaString(value);
    jclass cls;
    jmethodID id =
        method(&cls, "java/lang/System", "setProperty", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
    if (id) {
        // setProperty returns the earlier value as a local reference. This thread does not return
        // to Java, which would free such references, so they are released by hand here and in the
        // other helpers.
        jobject previous = s_env->CallStaticObjectMethod(cls, id, k, v);
        checkException("setProperty");
        if (previous) s_env->DeleteLocalRef(previous);
        s_env->DeleteLocalRef(cls);
    }
    s_env->DeleteLocalRef(k);
    if (v) s_env->DeleteLocalRef(v);
}

void clearSystemProperty(const char* key) {
    jstring k = javaString(key);
    jclass cls;
    jmethodID id = method(&cls, "java/lang/System", "clearProperty", "(Ljava/lang/String;)Ljava/lang/String;");
    if (id) {
        jobject previous = s_env->CallStaticObjectMethod(cls, id, k);
        checkException("clearProperty");
        if (previous) s_env->DeleteLocalRef(previous);
        s_env->DeleteLocalRef(cls);
    }
    s_env->DeleteLocalRef(k);
}

std::vector<RecordedCall> recordedCalls() {
    std::vector<RecordedCall> calls;
    // Calls end with 0x1e and their fields are separated by 0x1f. One call f with argument a
    // splits into "f, a" and an empty rest; no calls at all give just the empty rest.
    std::vector<std::string> lines = split(callJavaString(kRecorder, "calls", "()Ljava/lang/String;"), '\x1e');
    lines.pop_back();  // every call ends with a separator
    for (const auto& line : lines) {
        std::vector<std::string> fields = split(line, '\x1f');
        RecordedCall call;
        call.name = fields[0];
        // The first field is the name; a call without arguments gets an empty list.
        call.args.assign(fields.begin() + 1, fields.end());
        calls.push_back(call);
    }
    return calls;
}

// Keeps the order of the calls, so back() is the latest one.
std::vector<RecordedCall> recordedCalls(const std::string& name) {
    std::vector<RecordedCall> matching;
    for (auto& call : recordedCalls())
        if (call.name == name) matching.push_back(call);
    return matching;
}

void clearRecordedCalls() { callJavaVoid(kRecorder, "clear", "()V"); }

void setJavaResult(const char* name, const char* value) {
    jstring n = javaString(name);
    jstring v = javaString(value);
    callJavaVoid(kRecorder, "setResult", "(Ljava/lang/String;Ljava/lang/String;)V", n, v);
    s_env->DeleteLocalRef(n);
    if (v) s_env->DeleteLocalRef(v);
}

// Takes the way through Java into the registered native method. The callback runs later, when the
// test drains the queue.
void answerFromJava(int id, const char* json) {
    jstring j = javaString(json);
    callJavaVoid(kRecorder, "callNative", "(ILjava/lang/String;)V", static_cast<jint>(id), j);
    if (j) s_env->DeleteLocalRef(j);
}

RecordedCall lastPost() {
    std::vector<RecordedCall> posts = recordedCalls("NativeHttpRequest.postRequestJSON");
    EXPECT_FALSE(posts.empty()) << "nothing was posted";
    return posts.empty() ? RecordedCall{"", {"", "null", "false", "-1", "-1"}} : posts.back();
}

void answerPostFromJava(const RecordedCall& post, bool success, const char* text) {
    // Argument 3 is the success id and argument 4 the failure id.
    answerFromJava(std::stoi(post.args[success ? 3 : 4]), text);
}

std::string storedPreference(const char* key) {
    jstring k = javaString(key);
    std::string value = callJavaString(kPreferences, "stored", "(Ljava/lang/String;)Ljava/lang/String;", k);
    s_env->DeleteLocalRef(k);
    return value;
}

std::string clientDataFor(const std::string& json) {
    using namespace VornSDK;
    // Encrypted first and then written as base64, so the binary result can travel as plain text.
    return base64_encode(encryptData(json.data(), static_cast<unsigned>(json.size()), clientDataKey()));
}

// Sets the SDK's globals back by hand, so a global added to the SDK that tests can change needs a
// line here. Callbacks go first, so none from an earlier test can run later.
void resetSdkState(bool testMode) {
    using namespace VornSDK;
    clearCallbacks();
    g_loggedin = false;
    g_auth = VornAuthInfo();
    g_isSDKInited = false;
    g_gameId = 0;
    g_clientKey.clear();
    g_devUrl.clear();
    g_market.clear();
    g_progress_apis.clear();
    g_facebookMatchedFriends.clear();
    g_testMode = testMode;
    removeLaunchInfo();
}

// The order counts: the store is emptied before the SDK loads from it, and the recorded calls and
// log lines are cleared last, so a test does not see those of the reset.
void SdkFixture::SetUp() {
    using namespace VornSDK;
    resetSdkState(true);
    callJavaVoid(kRecorder, "clearResults", "()V");
    callJavaVoid(kPreferences, "clearAll", "()V");
    SharedPreferences::load();
    clearRecordedCalls();
    vorn::android_log::clearRecordedLines();
}

// Callbacks may refer to locals of the finished test, so those still waiting are dropped and not
// run.
void SdkFixture::TearDown() { VornSDK::clearCallbacks(); }

// Turns a description into a name googletest accepts: "answer that is not JSON" becomes
// "AnswerThatIsNotJSON". Descriptions that differ only in punctuation can give the same name.
std::string testNameOf(const char* description) {
    std::string name;
    bool wordStart = true;
    for (const char* c = description; *c; ++c) {
        // isalnum and toupper need a non-negative value, which a plain char with a high bit may
        // not be.
        unsigned char u = static_cast<unsigned char>(*c);
        if (!std::isalnum(u)) {
            wordStart = true;
            continue;
        }
        name += wordStart ? static_cast<char>(std::toupper(u)) : *c;
        wordStart = false;
    }
    return name;
}

std::vector<std::string> logLines() { return vorn::android_log::recordedLines(); }

// Looks within single lines, so a needle that spans two lines is not found.
bool logContains(const std::string& needle) {
    for (const auto& line : logLines())
        if (line.find(needle) != std::string::npos) return true;
    return false;
}

}  // namespace vorn::test
