// Java loads the built game library as the app does on a device.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "tests/support/jvm.h"

using vorn::test::gameLibraryPath;
using vorn::test::noJavaException;
using vorn::test::testEnv;
using vorn::test::testJvm;

namespace {

// Java's System.load from the glue class, so the natives bind to the app's class loader.
void* loadThroughJava() {
    JNIEnv* env = testEnv();
    jclass activity = env->FindClass("com/vornstudio/host/GameActivity");
    if (!noJavaException(env)) return nullptr;
    jmethodID load = env->GetStaticMethodID(activity, "loadGameLibrary", "(Ljava/lang/String;)V");
    jstring path = env->NewStringUTF(gameLibraryPath().c_str());
    env->CallStaticVoidMethod(activity, load, path);
    env->DeleteLocalRef(path);
    env->DeleteLocalRef(activity);
    if (!noJavaException(env)) return nullptr;
    return dlopen(gameLibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
}

TEST(GameLibraryLoad, JniOnLoadRegistersTheVmAndAnswersJni14) {
    void* library = loadThroughJava();
    ASSERT_NE(library, nullptr) << "the VM did not load " << gameLibraryPath();

    // The library's own copy of the one VM handle, which the engine, the bridge and the SDK read.
    auto registeredVm = reinterpret_cast<JavaVM* (*)()>(dlsym(library, "vorn_jni_java_vm"));
    ASSERT_NE(registeredVm, nullptr);
    EXPECT_EQ(registeredVm(), testJvm());

    auto onLoad = reinterpret_cast<jint (*)(JavaVM*, void*)>(dlsym(library, "JNI_OnLoad"));
    ASSERT_NE(onLoad, nullptr);
    EXPECT_EQ(onLoad(testJvm(), nullptr), 0x00010004);
    dlclose(library);
}

// Every native the Java glue declares must resolve in the library with the same signature;
// a renamed or re-typed entry shows up here as UnsatisfiedLinkError. Without a GL view these
// calls change nothing.
TEST(GameLibraryLoad, EveryGlueNativeResolvesInTheLibrary) {
    ASSERT_NE(loadThroughJava(), nullptr);
    JNIEnv* env = testEnv();
    jclass renderer = env->FindClass("com/vornstudio/host/Renderer");
    jclass activity = env->FindClass("com/vornstudio/host/GameActivity");
    ASSERT_TRUE(noJavaException(env));
    jstring text = env->NewStringUTF("x");
    struct Call {
        jclass cls;
        const char* name;
        const char* signature;
    };
    const Call calls[] = {
        {renderer, "onSurfaceCreated", "()V"},
        {renderer, "onPause", "()V"},
        {renderer, "onResume", "()V"},
        {renderer, "onConnectivityChanged", "()V"},
        {renderer, "onTouch", "(IIFF)V"},
        {renderer, "onKey", "(I)V"},
        {renderer, "onAccelerometer", "(FFF)V"},
        {renderer, "onText", "(Ljava/lang/String;)V"},
        {activity, "onNotification", "(Ljava/lang/String;)V"},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        jmethodID m = env->GetStaticMethodID(c.cls, c.name, c.signature);
        ASSERT_TRUE(noJavaException(env));
        std::string sig = c.signature;
        if (sig == "()V")
            env->CallStaticVoidMethod(c.cls, m);
        else if (sig == "(IIFF)V")
            env->CallStaticVoidMethod(c.cls, m, 0, 1, 2.0f, 3.0f);
        else if (sig == "(I)V")
            env->CallStaticVoidMethod(c.cls, m, 4);
        else if (sig == "(FFF)V")
            env->CallStaticVoidMethod(c.cls, m, 0.0f, 0.0f, 1.0f);
        else
            env->CallStaticVoidMethod(c.cls, m, text);
        EXPECT_TRUE(noJavaException(env));
    }
    env->DeleteLocalRef(text);
    env->DeleteLocalRef(renderer);
    env->DeleteLocalRef(activity);
}

}  // namespace

int main(int argc, char** argv) { return vorn::test::runTestsWithJvm(argc, argv); }
