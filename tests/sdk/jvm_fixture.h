#pragma once
// One JVM per test process (started in main), access to the recording doubles of the SDK's
// Java classes, and a fixture that puts the SDK's process state back between tests.
#include <gtest/gtest.h>
#include <jni.h>
#include <json/value.h>

#include <string>
#include <vector>

namespace vorn::test {

// Starts the process's VM (tests/support/jvm.h) with exactly `classPath`, binds the SDK's
// natives and registers the VM (jni/).
bool startSdkJvm(const std::string& classPath);
JNIEnv* jvmEnv();

// Static calls into classes of the jar; a Java exception fails the current test.
void callJavaVoid(const char* cls, const char* method, const char* signature, ...);
jint callJavaInt(const char* cls, const char* method, const char* signature, ...);
bool callJavaBoolean(const char* cls, const char* method, const char* signature, ...);
std::string callJavaString(const char* cls, const char* method, const char* signature, ...);
// A local Java string (null for null); the caller passes it to one call and may leak it to the frame.
jstring javaString(const char* text);

void setSystemProperty(const char* key, const char* value);
void clearSystemProperty(const char* key);

// The recording doubles (tests/sdk/java).
struct RecordedCall {
    std::string name;
    std::vector<std::string> args;
};
std::vector<RecordedCall> recordedCalls();
// Calls named `name`, oldest first.
std::vector<RecordedCall> recordedCalls(const std::string& name);
void clearRecordedCalls();
// What the double's method `name` returns from now on; null makes it return a null string.
void setJavaResult(const char* name, const char* value);
// NativeSupport.CallNative(id, json) from a Java thread of its own (json may be null).
void answerFromJava(int id, const char* json);
// The last NativeHttpRequest.postRequestJSON recorded: path, body, session flag, success id,
// failure id. None fails the test and gives {"", "null", "false", "-1", "-1"}.
RecordedCall lastPost();
// Answers `post` from Java through its success or its failure id; the callback runs at the next drain.
void answerPostFromJava(const RecordedCall& post, bool success, const char* text);
// The double store's text under `key`; "<null>" when absent.
std::string storedPreference(const char* key);

// Client data as the Java layer hands it over: `json` under the build's key, in Base64.
std::string clientDataFor(const std::string& json);

// The SDK's process state as at load: queue, session, client data, call families, matched
// Facebook friends, launch information; test mode as given.
void resetSdkState(bool testMode);

// What HttpRequest::postRequestJSON handed one of its callbacks: the answer, or the failure.
struct PostOutcome {
    bool success = false;
    Json::Value answer;
    int code = 0;
    std::string message;
    Json::Value otherInfos;
};
// Posts `body` to `path`; each callback that runs appends what it got to `outcomes`, which must
// outlive the request.
void postRecordingOutcomes(const char* path, Json::Value& body, bool sessionFlag, std::vector<PostOutcome>& outcomes);

// Puts the SDK's session, queue, test mode and preference store back to a fresh start with a
// loaded, empty store and test mode on (so debug lines are written and can be checked).
class SdkFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// A case's description as a test name: its words capitalised and joined ("logout of a guest": LogoutOfAGuest).
std::string testNameOf(const char* description);

// Every Android log line written since the last clear, and whether any contains `text`.
std::vector<std::string> logLines();
bool logContains(const std::string& text);

}  // namespace vorn::test
