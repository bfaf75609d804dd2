#pragma once
#include <jni.h>

#include <string>
#include <vector>

namespace vorn::test {

// main() of a JVM test: parses the GoogleTest flags, starts one VM for the process (the
// runner's jar, plus `classPath` entries before it, and -Xcheck:jni) and runs the tests.
// Listing the tests starts no VM. Link vorn::jvm.
int runTestsWithJvm(int argc, char** argv, const std::vector<std::string>& classPath = {});

// Starts the process's one VM with exactly these class-path entries (the runner's jar only if
// listed) and the options runTestsWithJvm uses; false when it did not start. For a process
// that needs another class path than its test main, e.g. a child started by a test.
bool startTestJvm(const std::vector<std::string>& classPath);

JavaVM* testJvm();
// The main thread's environment.
JNIEnv* testEnv();

// Fails the current test with the pending Java exception's text, and clears it.
bool noJavaException(JNIEnv* env);

// The built game library (libvorngame.so) and the runner's jar.
std::string gameLibraryPath();
std::string javaJarPath();

}  // namespace vorn::test
