#pragma once
#include <jni.h>

#include <memory>
#include <string>
#include <vector>

namespace vorn::host {

// The JVM of the runner and the Java glue it drives (com.vornstudio.host.GameActivity and
// Renderer), called on the thread that started the VM: the GL thread. Every call returns
// false with the Java exception's text in lastError() when Java threw.
class JavaHost {
public:
    // Starts the VM with the given class path and extra options (-X..., -D...).
    static std::unique_ptr<JavaHost> start(const std::string& classPath, const std::vector<std::string>& options,
                                           std::string* error);
    JavaHost(const JavaHost&) = delete;
    JavaHost& operator=(const JavaHost&) = delete;

    JavaVM* vm() const { return m_vm; }
    JNIEnv* env() const { return m_env; }
    const std::string& lastError() const { return m_error; }

    bool loadGameLibrary(const std::string& absolutePath);

    bool surfaceCreated();
    bool surfaceChanged(int width, int height);
    bool drawFrame(float dt);
    bool pause();
    bool resume();
    bool touch(int phase, int id, float x, float y);
    bool key(int keyCode);
    bool accelerometer(float x, float y, float z);
    bool text(const std::string& text);
    bool connectivityChanged();
    bool notification(const std::string& text);

private:
    JavaHost() = default;
    bool bind();
    // After a call: false (and the text kept) when Java threw.
    bool check(const char* what);
    // A static void method with one String argument; `what` names it in the error.
    bool callWithText(jclass cls, jmethodID method, const std::string& text, const char* what);

    JavaVM* m_vm = nullptr;
    JNIEnv* m_env = nullptr;
    jclass m_activity = nullptr;
    jclass m_renderer = nullptr;
    jmethodID m_loadGameLibrary = nullptr, m_onNotification = nullptr;
    jmethodID m_onSurfaceCreated = nullptr, m_onSurfaceChanged = nullptr, m_onDrawFrame = nullptr;
    jmethodID m_onPause = nullptr, m_onResume = nullptr, m_onTouch = nullptr, m_onKey = nullptr;
    jmethodID m_onAccelerometer = nullptr, m_onText = nullptr, m_onConnectivityChanged = nullptr;
    std::string m_error;
};

// The text of a pending Java exception (its toString()), which is cleared; empty when none.
std::string takeJavaException(JNIEnv* env);

}  // namespace vorn::host
