#pragma once
#include <jni.h>

#include <string>

// Small JNI helpers shared by the engine's Android glue, the platform bridge, the patcher and
// the SDK. The process has one Java VM, held here only: the library's load hook registers it.
namespace vorn::jni {

void setJavaVM(JavaVM* vm);
JavaVM* getJavaVM();

// The calling thread's environment at that JNI version (the engine and the bridge ask for 1.4,
// the SDK for 1.6), or null when no VM is registered or the thread is not attached. Never attaches.
JNIEnv* getEnv(jint version = JNI_VERSION_1_4);

// Describes and clears a pending Java exception: none may stay pending across further JNI
// calls. True when there was one; false for a null environment.
bool clearException(JNIEnv* env);

// Attaches the calling thread for the guard's lifetime when it is not attached yet, and
// detaches on destruction only if it attached. Nested guards on one thread are fine.
class ScopedAttach {
public:
    explicit ScopedAttach(const char* threadName = nullptr);
    ~ScopedAttach();
    ScopedAttach(const ScopedAttach&) = delete;
    ScopedAttach& operator=(const ScopedAttach&) = delete;

    // Null when there is no VM or attaching failed.
    JNIEnv* env() const { return m_env; }
    explicit operator bool() const { return m_env != nullptr; }
    // True when this guard attached the thread (and will detach it).
    bool attachedHere() const { return m_attachedHere; }

private:
    JNIEnv* m_env = nullptr;
    bool m_attachedHere = false;
};

// Java strings are UTF-16; native text is UTF-8. JNI's own "UTF" functions use a
// modified encoding (surrogate pairs as two 3-byte sequences, NUL as two bytes), so the
// conversions go through UTF-16 instead. Invalid input becomes U+FFFD.
std::string utf16ToUtf8(const jchar* units, size_t count);
std::u16string utf8ToUtf16(const char* text, size_t length);

// A null string gives the empty text.
std::string toUtf8(JNIEnv* env, jstring s);
// A null text gives a null string. Null with the exception pending when the VM is out of memory.
jstring toJString(JNIEnv* env, const char* utf8);
jstring toJString(JNIEnv* env, const std::string& utf8);

// A local-reference frame: every local reference made while it is open is freed when it
// closes. pop() closes it early and carries one reference over to the enclosing frame.
class LocalFrame {
public:
    LocalFrame(JNIEnv* env, jint capacity);
    ~LocalFrame();
    LocalFrame(const LocalFrame&) = delete;
    LocalFrame& operator=(const LocalFrame&) = delete;

    // False when the VM could not reserve the frame (an OutOfMemoryError is pending).
    bool ok() const { return m_open; }
    // Returns `keep` as a new local reference of the enclosing frame (null for null).
    jobject pop(jobject keep = nullptr);

private:
    JNIEnv* m_env;
    bool m_open = false;
};

}  // namespace vorn::jni

// getJavaVM for a caller that finds this library's copy by name (dlsym), as the load test does.
extern "C" JavaVM* vorn_jni_java_vm(void);
