/*
 * Starts one Java VM for a test process, keeps it with the starting thread's JNI environment in
 * two globals, and runs the GoogleTest cases against it. The globals stay null until startTestJvm
 * has run.
 */
#include "tests/support/jvm.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "jni/start_java_vm.h"

namespace vorn::test {

namespace {
JavaVM* g_vm = nullptr;
JNIEnv* g_env = nullptr;
}  // namespace

JavaVM* testJvm() { return g_vm; }
JNIEnv* testEnv() { return g_env; }

std::string gameLibraryPath() { return VORN_GAME_LIBRARY; }
std::string javaJarPath() { return VORN_JAVA_JAR; }

bool noJavaException(JNIEnv* env) {
    if (!env->ExceptionCheck()) return true;
    // An exception left pending would make most further JNI calls invalid.
    env->ExceptionDescribe();  // prints and clears
    ADD_FAILURE() << "Java threw (stack trace above)";
    return false;
}

bool startTestJvm(const std::vector<std::string>& classPath) {
    std::string path;
    // {"a.jar", "b.jar"} becomes "a.jar:b.jar", with no leading colon.
    for (const auto& entry : classPath) path += (path.empty() ? "" : ":") + entry;
    if (vorn::jni::startJavaVM({"-Djava.class.path=" + path, "-Xcheck:jni", "-Xrs", "-Xmx128m", "-XX:+UseSerialGC"},
                               &g_vm, &g_env) != JNI_OK) {
        std::fprintf(stderr, "the test JVM did not start\n");
        return false;
    }
    return true;
}

int runTestsWithJvm(int argc, char** argv, const std::vector<std::string>& classPath) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    std::vector<std::string> path = classPath;
    path.push_back(VORN_JAVA_JAR);
    // The non-zero exit code makes a missing VM count as a failed run.
    if (!startTestJvm(path)) return 1;
    return RUN_ALL_TESTS();
}

}  // namespace vorn::test
