/*
 * Starts a Java VM inside the process and forwards the runner's events to static methods of two
 * Java classes. start creates the VM, then bind looks up both classes and the method ids, so a
 * host that start returns has what its calls need. The event methods each make one static call and
 * end in check, which turns a pending Java exception into false and a message in m_error. A JNIEnv
 * belongs to one thread, so the calls have to come from the thread that ran start.
 */
#include "host/java_host.h"

#include "jni/jni_support.h"
#include "jni/start_java_vm.h"

namespace vorn::host {

// Clears the pending exception and returns its toString text, or an empty string if none is
// pending. The fallback text matters: check reads an empty result as success, so a thrown
// exception must not yield one.
std::string takeJavaException(JNIEnv* env) {
    if (!env->ExceptionCheck()) return std::string();
    jthrowable thrown = env->ExceptionOccurred();
    // Cleared before the lookups below, since most JNI functions must not be called while an
    // exception is pending.
    env->ExceptionClear();
    std::string text;
    {
        jni::LocalFrame frame(env, 4);
        // Each step is skipped when the one before failed. toString is Java code and may throw as
        // well; that second exception is cleared and the fallback text is used.
        jclass throwable = env->FindClass("java/lang/Throwable");
        jmethodID toString = throwable ? env->GetMethodID(throwable, "toString", "()Ljava/lang/String;") : nullptr;
        jobject s = toString ? env->CallObjectMethod(thrown, toString) : nullptr;
        if (env->ExceptionCheck())
            env->ExceptionClear();
        else
            text = jni::toUtf8(env, static_cast<jstring>(s));
    }
    env->DeleteLocalRef(thrown);
    return text.empty() ? "a Java exception (its text could not be read)" : text;
}

std::unique_ptr<JavaHost> JavaHost::start(const std::string& classPath, const std::vector<std::string>& extra,
                                          std::string* error) {
    std::vector<std::string> options = {"-Djava.class.path=" + classPath};
    options.insert(options.end(), extra.begin(), extra.end());
    std::unique_ptr<JavaHost> host(new JavaHost());
    const jint rc = jni::startJavaVM(options, &host->m_vm, &host->m_env);
    if (rc != JNI_OK) {
        *error = "the Java VM did not start (JNI_CreateJavaVM returned " + std::to_string(rc) + ")";
        return nullptr;
    }
    // The text is copied out because returning null destroys the host that holds m_error.
    if (!host->bind()) {
        *error = host->m_error;
        return nullptr;
    }
    return host;
}

bool JavaHost::bind() {
    JNIEnv* e = m_env;
    auto findClass = [&](const char* name) -> jclass {
        jclass local = e->FindClass(name);
        if (!local) {
            m_error = std::string("Java class ") + name + " not found: " + takeJavaException(e);
            return nullptr;
        }
        // A local reference ends with its frame, while the class is needed for the later calls;
        // the global one also keeps the class loaded, which the method ids depend on.
        auto global = static_cast<jclass>(e->NewGlobalRef(local));
        e->DeleteLocalRef(local);
        return global;
    };
    auto method = [&](jclass c, const char* cls, const char* name, const char* sig) -> jmethodID {
        jmethodID id = e->GetStaticMethodID(c, name, sig);
        if (!id) m_error = std::string("Java method ") + cls + "." + name + sig + " not found: " + takeJavaException(e);
        return id;
    };
    m_activity = findClass("com/vornstudio/host/GameActivity");
    m_renderer = m_activity ? findClass("com/vornstudio/host/Renderer") : nullptr;
    if (!m_renderer) return false;
    const char* A = "GameActivity";
    const char* R = "Renderer";
    // The && chain stops at the first method not found, with its name and signature in m_error. A
    // signature has to match the arguments passed further down: (IIFF)V is two ints and two
    // floats, returning void, as touch passes them.
    return (m_loadGameLibrary = method(m_activity, A, "loadGameLibrary", "(Ljava/lang/String;)V")) &&
           (m_onNotification = method(m_activity, A, "onNotification", "(Ljava/lang/String;)V")) &&
           (m_onSurfaceCreated = method(m_renderer, R, "onSurfaceCreated", "()V")) &&
           (m_onSurfaceChanged = method(m_renderer, R, "onSurfaceChanged", "(II)V")) &&
           (m_onDrawFrame = method(m_renderer, R, "onDrawFrame", "(F)V")) &&
           (m_onPause = method(m_renderer, R, "onPause", "()V")) &&
           (m_onResume = method(m_renderer, R, "onResume", "()V")) &&
           (m_onTouch = method(m_renderer, R, "onTouch", "(IIFF)V")) &&
           (m_onKey = method(m_renderer, R, "onKey", "(I)V")) &&
           (m_onAccelerometer = method(m_renderer, R, "onAccelerometer", "(FFF)V")) &&
           (m_onText = method(m_renderer, R, "onText", "(Ljava/lang/String;)V")) &&
           (m_onConnectivityChanged = method(m_renderer, R, "onConnectivityChanged", "()V"));
}

bool JavaHost::check(const char* what) {
    std::string thrown = takeJavaException(m_env);
    if (thrown.empty()) return true;
    m_error = std::string(what) + " threw " + thrown;
    return false;
}

bool JavaHost::callWithText(jclass cls, jmethodID method, const std::string& text, const char* what) {
    // Opened before the string is made, so its local reference belongs to this frame and does not
    // pile up over repeated calls.
    jni::LocalFrame frame(m_env, 2);
    m_env->CallStaticVoidMethod(cls, method, jni::toJString(m_env, text));
    return check(what);
}

bool JavaHost::loadGameLibrary(const std::string& absolutePath) {
    return callWithText(m_activity, m_loadGameLibrary, absolutePath, "GameActivity.loadGameLibrary");
}

bool JavaHost::surfaceCreated() {
    m_env->CallStaticVoidMethod(m_renderer, m_onSurfaceCreated);
    return check("Renderer.onSurfaceCreated");
}

bool JavaHost::surfaceChanged(int width, int height) {
    // CallStaticVoidMethod is variadic and does not convert to the Java types, so the casts make
    // each argument match the signature.
    m_env->CallStaticVoidMethod(m_renderer, m_onSurfaceChanged, static_cast<jint>(width), static_cast<jint>(height));
    return check("Renderer.onSurfaceChanged");
}

bool JavaHost::drawFrame(float dt) {
    m_env->CallStaticVoidMethod(m_renderer, m_onDrawFrame, static_cast<jfloat>(dt));
    return check("Renderer.onDrawFrame");
}

bool JavaHost::pause() {
    m_env->CallStaticVoidMethod(m_renderer, m_onPause);
    return check("Renderer.onPause");
}

bool JavaHost::resume() {
    m_env->CallStaticVoidMethod(m_renderer, m_onResume);
    return check("Renderer.onResume");
}

bool JavaHost::touch(int phase, int id, float x, float y) {
    m_env->CallStaticVoidMethod(m_renderer, m_onTouch, static_cast<jint>(phase), static_cast<jint>(id),
                                static_cast<jfloat>(x), static_cast<jfloat>(y));
    return check("Renderer.onTouch");
}

bool JavaHost::key(int keyCode) {
    m_env->CallStaticVoidMethod(m_renderer, m_onKey, static_cast<jint>(keyCode));
    return check("Renderer.onKey");
}

bool JavaHost::accelerometer(float x, float y, float z) {
    m_env->CallStaticVoidMethod(m_renderer, m_onAccelerometer, static_cast<jfloat>(x), static_cast<jfloat>(y),
                                static_cast<jfloat>(z));
    return check("Renderer.onAccelerometer");
}

bool JavaHost::text(const std::string& text) { return callWithText(m_renderer, m_onText, text, "Renderer.onText"); }

bool JavaHost::connectivityChanged() {
    m_env->CallStaticVoidMethod(m_renderer, m_onConnectivityChanged);
    return check("Renderer.onConnectivityChanged");
}

// Goes to the activity class, unlike the other events; a method id has to be used with the class
// it was looked up on.
bool JavaHost::notification(const std::string& text) {
    return callWithText(m_activity, m_onNotification, text, "GameActivity.onNotification");
}

}  // namespace vorn::host
