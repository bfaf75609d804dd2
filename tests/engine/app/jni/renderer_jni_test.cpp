// The engine's renderer glue, driven through the real Java classes. The natives are bound to
// this process's copy of the engine with RegisterNatives, so the test sees what they do.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/app/application.h"
#include "engine/app/director.h"
#include "engine/app/gl_view.h"
#include "engine/app/scheduler.h"
#include "engine/base/autorelease_pool.h"
#include "engine/gl/gl_context.h"
#include "engine/input/input_events.h"
#include "tests/support/jvm.h"

extern "C" {
// These are declared by hand so that their addresses can go into the table in SetUpTestSuite. With
// C linkage the symbol carries no parameter types, so a list that drifts from the definition still
// links and then reads its arguments wrongly.
JNIEXPORT void JNICALL Java_com_vornstudio_host_Renderer_nativeOnSurfaceCreated(JNIEnv*, jclass);
JNIEXPORT void JNICALL Java_com_vornstudio_host_Renderer_nativeOnSurfaceChanged(JNIEnv*, jclass, jint, jint);
JNIEXPORT void JNICALL Java_com_vornstudio_host_Renderer_nativeOnDrawFrame(JNIEnv*, jclass, jfloat);
JNIEXPORT void JNICALL Java_com_vornstudio_host_Renderer_nativeOnPause(JNIEnv*, jclass);
JNIEXPORT void JNICALL Java_com_vornstudio_host_Renderer_nativeOnResume(JNIEnv*, jclass);
JNIEXPORT void JNICALL Java_com_vornstudio_host_Renderer_nativeOnConnectivityChanged(JNIEnv*, jclass);
JNIEXPORT void JNICALL Java_com_vornstudio_host_Renderer_nativeOnTouch(JNIEnv*, jclass, jint, jint, jfloat, jfloat);
JNIEXPORT void JNICALL Java_com_vornstudio_host_Renderer_nativeOnKey(JNIEnv*, jclass, jint);
JNIEXPORT void JNICALL Java_com_vornstudio_host_Renderer_nativeOnAccelerometer(JNIEnv*, jclass, jfloat, jfloat, jfloat);
JNIEXPORT void JNICALL Java_com_vornstudio_host_Renderer_nativeOnText(JNIEnv*, jclass, jstring);
}

namespace {

// Filled by the C entries below and by RecordingApp in the order the calls arrive. It is a global
// because the C entries have no object to keep it in, and SetUp empties it so that no test sees
// another's calls.
std::vector<std::string> g_calls;

}  // namespace

// Recording stand-ins for the game library's surface entries.
extern "C" void vorn_on_surface_created(void) { g_calls.push_back("surface created"); }
// Both numbers go into the text, so one string comparison also catches swapped arguments: 800 and
// 480 must read "800x480".
extern "C" void vorn_on_surface_changed(int w, int h) {
    g_calls.push_back("surface changed " + std::to_string(w) + "x" + std::to_string(h));
}

namespace {

using vorn::test::noJavaException;
using vorn::test::testEnv;

// Each lifecycle callback adds one word to g_calls. The test constructs an instance and passes it
// to nothing, so the glue has to reach it through the ve::Application base.
class RecordingApp : public ve::Application {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override { g_calls.push_back("background"); }
    void applicationWillEnterForeground() override { g_calls.push_back("foreground"); }
    void applicationReachabilityChanged() override { g_calls.push_back("reachability"); }
};

// The natives are bound once for the suite, while the GL context, the director and the handlers
// are renewed around each test.
class RendererGlue : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        JNIEnv* env = testEnv();
        jclass renderer = env->FindClass("com/vornstudio/host/Renderer");
        ASSERT_TRUE(noJavaException(env));
        // Each row holds the Java method's name, its JNI signature and the function to run;
        // "(IIFF)V" is two ints and two floats, returning nothing. RegisterNatives looks up name
        // and signature in the class and fails if either is off, but it cannot check the C++
        // parameter list behind the pointer.
        const JNINativeMethod rendererNatives[] = {
            {c("nativeOnSurfaceCreated"), c("()V"), fn(Java_com_vornstudio_host_Renderer_nativeOnSurfaceCreated)},
            {c("nativeOnSurfaceChanged"), c("(II)V"), fn(Java_com_vornstudio_host_Renderer_nativeOnSurfaceChanged)},
            {c("nativeOnDrawFrame"), c("(F)V"), fn(Java_com_vornstudio_host_Renderer_nativeOnDrawFrame)},
            {c("nativeOnPause"), c("()V"), fn(Java_com_vornstudio_host_Renderer_nativeOnPause)},
            {c("nativeOnResume"), c("()V"), fn(Java_com_vornstudio_host_Renderer_nativeOnResume)},
            {c("nativeOnConnectivityChanged"), c("()V"),
             fn(Java_com_vornstudio_host_Renderer_nativeOnConnectivityChanged)},
            {c("nativeOnTouch"), c("(IIFF)V"), fn(Java_com_vornstudio_host_Renderer_nativeOnTouch)},
            {c("nativeOnKey"), c("(I)V"), fn(Java_com_vornstudio_host_Renderer_nativeOnKey)},
            {c("nativeOnAccelerometer"), c("(FFF)V"), fn(Java_com_vornstudio_host_Renderer_nativeOnAccelerometer)},
            {c("nativeOnText"), c("(Ljava/lang/String;)V"), fn(Java_com_vornstudio_host_Renderer_nativeOnText)},
        };
        ASSERT_EQ(env->RegisterNatives(renderer, rendererNatives, std::size(rendererNatives)), JNI_OK);
        // FindClass gives a local reference, which is good only for the current native frame and
        // thread. The later tests use the class through this global one.
        s_renderer = static_cast<jclass>(env->NewGlobalRef(renderer));
        env->DeleteLocalRef(renderer);
    }

    void SetUp() override {
        g_calls.clear();
        std::string error;
        m_context = ve::gl::GLContext::create(64, 64, &error);
        ASSERT_TRUE(m_context) << error;
    }

    // The order matters. The handlers go first because they are lambdas holding references to
    // locals of a test body that has already returned. The director goes next, then the pool is
    // drained of what was left to it, and the context goes last so that anything destroyed before
    // it still has GL to release into.
    void TearDown() override {
        ve::input::setTouchHandler(nullptr);
        ve::input::setKeyHandler(nullptr);
        ve::input::setAccelerationHandler(nullptr);
        ve::input::setTextHandler(nullptr);
        ve::Director::destroyInstance();
        ve::AutoreleasePool::current().drain();
        ve::GLView::sharedView()->reset();
        m_context.reset();
    }

    // Calls a static method of the Java glue and fails the test if Java threw.
    template <class... A>
    static void call(jclass cls, const char* name, const char* signature, A... args) {
        // An ASSERT here leaves only this helper: the failure is recorded, but the calling test
        // body runs on.
        JNIEnv* env = testEnv();
        jmethodID m = env->GetStaticMethodID(cls, name, signature);
        // A failed lookup leaves a Java exception pending and no method ID, so it must be checked
        // before the call is made.
        ASSERT_TRUE(noJavaException(env)) << name;
        // The arguments pass through C varargs and are read back by the signature alone. That is
        // why callers spell out jint(...) and jfloat(...): a value of another width would be
        // misread.
        env->CallStaticVoidMethod(cls, m, args...);
        ASSERT_TRUE(noJavaException(env)) << name;
    }
    static void renderer(const char* name, const char* signature = "()V") { call(s_renderer, name, signature); }

    // The lifecycle natives stay silent until this has run. The view is the shared one, so
    // TearDown resets it for the next test.
    static void giveDirectorAView() {
        ve::GLView* view = ve::GLView::sharedView();
        view->setFrameSize(64, 64);
        ve::Director::getInstance()->setOpenGLView(view);
    }

    // The JDK's jni.h declares the name and signature fields as plain char*, so the literals need
    // their const cast away.
    static char* c(const char* s) { return const_cast<char*>(s); }
    // The table stores functions as void*, which a function pointer reaches only through
    // reinterpret_cast. Being a template, it takes a native of any signature.
    template <class F>
    static void* fn(F* f) {
        return reinterpret_cast<void*>(f);
    }

    static jclass s_renderer;
    std::unique_ptr<ve::gl::GLContext> m_context;
};

jclass RendererGlue::s_renderer = nullptr;

TEST_F(RendererGlue, SurfaceNotificationsGoToTheGamesEntries) {
    renderer("onSurfaceCreated");
    call(s_renderer, "onSurfaceChanged", "(II)V", jint(800), jint(480));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"surface created", "surface changed 800x480"}));
}

TEST_F(RendererGlue, DrawFrameRunsOneMainLoopWithTheFrameTime) {
    giveDirectorAView();
    ve::Director* director = ve::Director::getInstance();
    float seen = 0;
    // The probe copies the time it is handed into seen, so finding 0.25 there shows that the value
    // came unchanged from Java through the native and the scheduler.
    director->getScheduler()->schedule(
        &seen, "probe", [&](float dt) { seen = dt; }, 0, false);
    // Compared as a difference, so the test does not depend on the count starting at zero.
    unsigned before = director->getTotalFrames();
    call(s_renderer, "onDrawFrame", "(F)V", jfloat(0.25f));
    EXPECT_EQ(director->getTotalFrames(), before + 1);
    EXPECT_FLOAT_EQ(seen, 0.25f);
}

TEST_F(RendererGlue, LifecycleReachesTheApplicationOnlyOnceTheDirectorHasAView) {
    // The application exists from the start, so the silence of the first round can only come from
    // the missing view.
    RecordingApp app;
    renderer("onPause");
    renderer("onResume");
    renderer("onConnectivityChanged");
    EXPECT_TRUE(g_calls.empty()) << "before the game set up its view the activity's lifecycle is not passed on";

    giveDirectorAView();
    renderer("onPause");
    renderer("onResume");
    renderer("onConnectivityChanged");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"background", "foreground", "reachability"}));
}

TEST_F(RendererGlue, InputReachesTheRegisteredHandlers) {
    std::vector<std::string> seen;
    // The coordinates are cut to whole numbers to keep the expected text short: 12.0 and 34.0 read
    // "12,34".
    ve::input::setTouchHandler([&](ve::input::TouchPhase p, int id, float x, float y) {
        seen.push_back(std::string("touch ") + ve::input::touchPhaseName(p) + " " + std::to_string(id) + " " +
                       std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)));
    });
    ve::input::setKeyHandler([&](int code) { seen.push_back("key " + std::to_string(code)); });
    // The weights give each axis its own digit: 1 + 10 * 2 + 100 * 3 = 321. With x and z swapped
    // it would be 123.
    ve::input::setAccelerationHandler(
        [&](float x, float y, float z) { seen.push_back("accel " + std::to_string(x + 10 * y + 100 * z)); });
    ve::input::setTextHandler([&](const std::string& t) { seen.push_back("text [" + t + "]"); });

    const char* touch = "(IIFF)V";
    for (jint phase : {0, 1, 2, 3, 4, -1})  // the last two are no phase: dropped
        call(s_renderer, "onTouch", touch, phase, jint(7), jfloat(12.0f), jfloat(34.0f));
    call(s_renderer, "onKey", "(I)V", jint(ve::input::kKeyBack));
    call(s_renderer, "onAccelerometer", "(FFF)V", jfloat(1), jfloat(2), jfloat(3));
    JNIEnv* env = testEnv();
    // The first unit is one character of three UTF-8 bytes; the last two are a surrogate pair for
    // one character of four. JNI's modified UTF-8 would encode each half of the pair separately,
    // so the bytes expected below demand a real UTF-16 to UTF-8 conversion.
    const jchar units[] = {0xD55C, ' ', 0xD83D, 0xDE00};  // "한 😀" as Java holds it
    jstring emoji = env->NewString(units, 4);
    call(s_renderer, "onText", "(Ljava/lang/String;)V", emoji);
    // A null Java string must still reach the handler, as empty text.
    call(s_renderer, "onText", "(Ljava/lang/String;)V", jobject(nullptr));
    env->DeleteLocalRef(emoji);

    // Ten calls leave eight entries, since the touches with phases 4 and -1 never reach the
    // handler.
    EXPECT_EQ(seen, (std::vector<std::string>{"touch began 7 12,34", "touch moved 7 12,34", "touch ended 7 12,34",
                                              "touch cancelled 7 12,34", "key 4", "accel 321.000000",
                                              "text [\xed\x95\x9c \xf0\x9f\x98\x80]", "text []"}));
}

}  // namespace

// testEnv needs a JVM in the process, so the run goes through this helper instead of gtest's stock
// main.
int main(int argc, char** argv) { return vorn::test::runTestsWithJvm(argc, argv); }
