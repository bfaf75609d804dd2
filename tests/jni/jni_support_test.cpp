/*
 * Checks the JNI helpers against a running Java VM: attaching threads, converting text both ways
 * and the lifetime of local references. The helpers reach the VM through the pointer given to
 * setJavaVM, which the fixture sets around each test because two of the tests clear it. Results
 * are held against what the VM itself reports through GetEnv, String.getBytes and weak references,
 * so a helper is not judged by its own answer alone. Work on other threads is joined before its
 * results are read. Control enters through main, which hands the run to runTestsWithJvm.
 */
#include "jni/jni_support.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/support/jvm.h"

using vorn::test::noJavaException;
using vorn::test::testEnv;
using vorn::test::testJvm;

namespace {

namespace jni = vorn::jni;

class JniSupport : public ::testing::Test {
protected:
    // Set before and after: a test that clears the VM pointer, or leaves early through a failed
    // ASSERT, must not pass that state on to the next one.
    void SetUp() override { jni::setJavaVM(testJvm()); }
    void TearDown() override { jni::setJavaVM(testJvm()); }

    // The thread's attachment as the VM sees it, independent of the helpers.
    static bool threadAttached() {
        // GetEnv reports a detached thread with an error code and does not attach it, so asking
        // leaves the state under test as it was.
        void* env = nullptr;
        return testJvm()->GetEnv(&env, JNI_VERSION_1_4) == JNI_OK;
    }

    // Java's own UTF-8 encoding of a string: the reference the conversions are held to.
    static std::string javaUtf8(JNIEnv* env, jstring s) {
        // Frees the class, charset name and byte array references on return. The argument belongs
        // to the caller's frame and stays valid.
        jni::LocalFrame frame(env, 8);
        jclass cls = env->FindClass("java/lang/String");
        jmethodID getBytes = env->GetMethodID(cls, "getBytes", "(Ljava/lang/String;)[B");
        // getBytes gives standard UTF-8. JNI's own GetStringUTFChars would give the modified form,
        // where a NUL takes two bytes and a character outside the BMP six, so it could not serve
        // as the reference.
        auto bytes = static_cast<jbyteArray>(env->CallObjectMethod(s, getBytes, env->NewStringUTF("UTF-8")));
        // With an exception pending there is no array to measure, so this has to come before
        // GetArrayLength.
        if (!noJavaException(env)) return "";
        jsize n = env->GetArrayLength(bytes);
        std::string out(static_cast<size_t>(n), '\0');
        env->GetByteArrayRegion(bytes, 0, n, reinterpret_cast<jbyte*>(out.data()));
        return out;
    }
};

TEST_F(JniSupport, GetEnvGivesTheAttachedThreadsEnvironmentOnly) {
    EXPECT_EQ(jni::getEnv(), testEnv());
    EXPECT_EQ(jni::getEnv(JNI_VERSION_1_6), testEnv()) << "the SDK's version";

    // Starts as a non-null value, so the null expected below can only come from the worker's own
    // call.
    JNIEnv* onWorker = testEnv();
    std::thread([&] { onWorker = jni::getEnv(); }).join();
    EXPECT_EQ(onWorker, nullptr) << "getEnv must never attach";

    jni::setJavaVM(nullptr);
    EXPECT_EQ(jni::getEnv(), nullptr);
}

TEST_F(JniSupport, ScopedAttachDetachesOnlyWhatItAttached) {
    {
        jni::ScopedAttach onMain;
        EXPECT_EQ(onMain.env(), testEnv());
        EXPECT_FALSE(onMain.attachedHere());
    }
    EXPECT_TRUE(threadAttached()) << "the main thread was attached before the guard and must stay so";

    // Each flag starts at the opposite of what is expected, so a worker that skipped a step fails
    // the test. The checks wait until after the join.
    bool attachedInside = false, stillAttachedAfterInner = false, attachedAfter = true;
    bool outerAttached = false, innerAttached = true;
    bool envUsable = false;
    std::thread([&] {
        {
            jni::ScopedAttach outer("vorn-worker");
            outerAttached = outer.attachedHere();
            attachedInside = threadAttached() && jni::getEnv() == outer.env();
            {
                jni::ScopedAttach inner;
                innerAttached = inner.attachedHere();
            }
            stillAttachedAfterInner = threadAttached();
            JNIEnv* env = outer.env();
            jstring s = env->NewStringUTF("x");
            // Real calls through the environment after the inner guard has ended, as a further
            // check that the thread is still attached.
            envUsable = s && env->GetStringLength(s) == 1;
            env->DeleteLocalRef(s);
        }
        attachedAfter = threadAttached();
    }).join();
    EXPECT_TRUE(outerAttached);
    EXPECT_TRUE(attachedInside);
    EXPECT_FALSE(innerAttached);
    EXPECT_TRUE(stillAttachedAfterInner) << "an inner guard must not detach the outer one's thread";
    EXPECT_TRUE(envUsable);
    EXPECT_FALSE(attachedAfter);
}

TEST_F(JniSupport, ScopedAttachNamesTheThreadAndGivesNothingWithoutVm) {
    std::string name;
    std::thread([&] {
        jni::ScopedAttach attach("vorn-patch");
        JNIEnv* env = attach.env();
        // A thread attached from native code has no Java caller whose return would free local
        // references, so they are deleted by hand below.
        jclass thread = env->FindClass("java/lang/Thread");
        jmethodID currentThread = env->GetStaticMethodID(thread, "currentThread", "()Ljava/lang/Thread;");
        jmethodID getName = env->GetMethodID(thread, "getName", "()Ljava/lang/String;");
        jobject current = env->CallStaticObjectMethod(thread, currentThread);
        // Leaving early keeps the name empty, which fails the comparison after the join; the
        // guard's destructor still runs.
        if (env->ExceptionCheck()) return;
        auto s = static_cast<jstring>(env->CallObjectMethod(current, getName));
        if (env->ExceptionCheck()) return;
        name = jni::toUtf8(env, s);
        env->DeleteLocalRef(s);
        env->DeleteLocalRef(current);
        env->DeleteLocalRef(thread);
    }).join();
    EXPECT_EQ(name, "vorn-patch");

    jni::setJavaVM(nullptr);
    // The main thread is still attached to the VM here; the guard is empty because the helpers
    // have no VM pointer. It is destroyed before TearDown puts the pointer back.
    jni::ScopedAttach none;
    EXPECT_FALSE(none);
    EXPECT_FALSE(none.attachedHere());
}

// Texts that must survive native -> Java -> native unchanged, with Java's count of UTF-16 units.
struct RoundTrip {
    const char* name;
    std::string text;
    // UTF-16 units, not bytes: the "latin" text has 5 bytes but 4 units, the emoji text 6 bytes
    // and 4 units.
    jsize javaLength;
};

TEST_F(JniSupport, TextRoundTripsThroughJavaAsRealUtf8) {
    const RoundTrip cases[] = {
        {"empty", "", 0},
        {"ascii", "Hello, world", 12},
        {"latin", "caf\xc3\xa9", 4},
        {"hangul", "\xed\x95\x9c\xea\xb8\x80", 2},
        {"emoji outside the BMP", "a\xf0\x9f\x98\x80z", 4},  // one pair of surrogates
        {"embedded NUL", std::string("a\0b", 3), 3},
        {"quotes and line breaks", "\"x\"\n\\", 5},
    };
    JNIEnv* env = testEnv();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        jni::LocalFrame frame(env, 4);
        jstring s = jni::toJString(env, c.text);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(env->GetStringLength(s), c.javaLength);
        // Tests toJString alone against Java's encoder. The round trip on the next line could pass
        // if both helpers made matching mistakes.
        EXPECT_EQ(javaUtf8(env, s), c.text);
        EXPECT_EQ(jni::toUtf8(env, s), c.text);
    }
}

TEST_F(JniSupport, NullCrossesAsEmptyTextOneWayAndNullStringTheOther) {
    JNIEnv* env = testEnv();
    EXPECT_EQ(jni::toUtf8(env, nullptr), "");
    // The cast passes a null const char*, which must come back as a null jstring and not as an
    // empty one.
    EXPECT_EQ(jni::toJString(env, static_cast<const char*>(nullptr)), nullptr);
    jni::LocalFrame frame(env, 2);
    jstring empty = jni::toJString(env, "");
    ASSERT_NE(empty, nullptr) << "an empty text is a string, not null";
    EXPECT_EQ(env->GetStringLength(empty), 0);
}

TEST_F(JniSupport, MalformedInputBecomesReplacementCharacters) {
    const std::string r = "\xef\xbf\xbd";  // U+FFFD in UTF-8
    struct Case {
        const char* name;
        std::string utf8;
        std::string expected;
    };
    // A cut sequence that began well gives one replacement: E2 82 becomes one. Bytes that cannot
    // begin or continue a valid sequence are replaced singly: after ED only 80 to 9F may follow,
    // so ED A0 80 gives three, and F4 90 80 80 gives four.
    const Case cases[] = {
        {"stray continuation byte", "a\x80z", "a" + r + "z"},
        {"byte never used in UTF-8", "\xff", r},
        {"sequence cut short by the end", "a\xe2\x82", "a" + r},
        {"sequence cut short by ASCII", "\xe2\x82x", r + "x"},
        {"overlong slash", "\xc0\xaf", r + r},
        {"encoded surrogate (modified UTF-8)", "\xed\xa0\x80", r + r + r},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", r + r + r + r},
    };
    JNIEnv* env = testEnv();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        jni::LocalFrame frame(env, 4);
        jstring s = jni::toJString(env, c.utf8);
        EXPECT_EQ(jni::toUtf8(env, s), c.expected);
    }

    jni::LocalFrame frame(env, 2);
    // A high surrogate without its partner, then a low one without its own. NewString takes the
    // units as they are, while toJString would already have replaced them.
    const jchar lone[] = {0xD83D, 'a', 0xDE00};
    jstring s = env->NewString(lone, 3);
    EXPECT_EQ(jni::toUtf8(env, s), r + "a" + r);
}

TEST_F(JniSupport, LocalFrameFreesItsReferencesAndCarriesOneOut) {
    JNIEnv* env = testEnv();
    jclass system = env->FindClass("java/lang/System");
    jmethodID gc = env->GetStaticMethodID(system, "gc", "()V");
    // System.gc is only a request, so it is repeated up to five times. A weak reference compares
    // equal to null once its object is gone.
    auto collected = [&](jweak weak) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            env->CallStaticVoidMethod(system, gc);
            if (!noJavaException(env)) return false;
            if (env->IsSameObject(weak, nullptr)) return true;
        }
        return false;
    };

    jweak dropped = nullptr;
    jobject kept = nullptr;
    {
        jni::LocalFrame frame(env, 4);
        ASSERT_TRUE(frame.ok());
        jstring inner = jni::toJString(env, "freed with the frame");
        // A weak global reference outlives the frame without keeping the string alive, so it can
        // tell whether the frame's local reference was released.
        dropped = env->NewWeakGlobalRef(inner);
        // The argument is created inside the frame; pop ends the frame and returns a reference
        // valid in the enclosing one. The string made before it is left without a strong
        // reference.
        kept = frame.pop(jni::toJString(env, "carried out"));
        EXPECT_FALSE(frame.ok());
    }
    EXPECT_TRUE(collected(dropped)) << "the frame's local reference still holds the string";
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(jni::toUtf8(env, static_cast<jstring>(kept)), "carried out");
    jweak keptWeak = env->NewWeakGlobalRef(kept);
    EXPECT_FALSE(collected(keptWeak)) << "the carried-out reference must keep its object";

    // Weak global references belong to no frame and last until they are deleted.
    env->DeleteWeakGlobalRef(keptWeak);
    env->DeleteWeakGlobalRef(dropped);
    env->DeleteLocalRef(kept);
    env->DeleteLocalRef(system);
    noJavaException(env);
}

}  // namespace

int main(int argc, char** argv) { return vorn::test::runTestsWithJvm(argc, argv); }
