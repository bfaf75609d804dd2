/*
 * Holds the process's Java VM pointer, finds or attaches thread environments through it, and
 * converts text between Java's UTF-16 and UTF-8. setJavaVM() has to come first: until then
 * getEnv() and ScopedAttach find no VM and yield null. The two converters work on plain buffers,
 * decoding to code points and encoding those again; toUtf8() and toJString() wrap them with the
 * JNI calls that read or create the string.
 */
#include "jni/jni_support.h"

#include <atomic>
#include <vector>

namespace vorn::jni {

namespace {
// Atomic because threads may load it while another one stores it.
std::atomic<JavaVM*> g_vm{nullptr};

constexpr char32_t kReplacement = 0xFFFD;

// The lead byte takes the top bits and each later byte six more: U+20AC becomes E2 82 AC.
// Surrogates are not checked here, so the caller must filter them out first.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        // Twenty bits remain after the subtraction, ten for each half: U+1F600 leaves 0xF600,
        // which gives D83D and DE00.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (cp >> 10));
        out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
    }
}

bool isHighSurrogate(jchar u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(jchar u) { return u >= 0xDC00 && u <= 0xDFFF; }
}  // namespace

void setJavaVM(JavaVM* vm) { g_vm.store(vm); }
JavaVM* getJavaVM() { return g_vm.load(); }

JNIEnv* getEnv(jint version) {
    JavaVM* vm = g_vm.load();
    if (!vm) return nullptr;
    void* env = nullptr;
    if (vm->GetEnv(&env, version) != JNI_OK) return nullptr;
    return static_cast<JNIEnv*>(env);
}

bool clearException(JNIEnv* env) {
    if (!env || !env->ExceptionCheck()) return false;
    // Describing comes before clearing, as it prints the exception that is still pending.
    env->ExceptionDescribe();
    env->ExceptionClear();
    return true;
}

ScopedAttach::ScopedAttach(const char* threadName) {
    JavaVM* vm = g_vm.load();
    if (!vm) return;
    void* env = nullptr;
    jint rc = vm->GetEnv(&env, JNI_VERSION_1_4);
    // The thread was attached already, by Java or an outer guard. m_attachedHere stays false so
    // that the destructor does not detach it under that owner.
    if (rc == JNI_OK) {
        m_env = static_cast<JNIEnv*>(env);
        return;
    }
    // Only a detached thread is worth attaching; another error, such as an unsupported version,
    // leaves the guard empty.
    if (rc != JNI_EDETACHED) return;
    JavaVMAttachArgs args{JNI_VERSION_1_4, const_cast<char*>(threadName), nullptr};
    if (vm->AttachCurrentThread(&env, &args) != JNI_OK) return;
    m_env = static_cast<JNIEnv*>(env);
    m_attachedHere = true;
}

ScopedAttach::~ScopedAttach() {
    if (!m_attachedHere) return;
    if (JavaVM* vm = g_vm.load()) vm->DetachCurrentThread();
}

std::string utf16ToUtf8(const jchar* units, size_t count) {
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        jchar u = units[i];
        // A high half at the very end has no partner to read and falls to the lone case below. The
        // pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        if (isHighSurrogate(u) && i + 1 < count && isLowSurrogate(units[i + 1])) {
            char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            appendUtf8(out, cp);
            ++i;
        } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
            appendUtf8(out, kReplacement);  // a lone half of a pair
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

std::u16string utf8ToUtf16(const char* text, size_t length) {
    std::u16string out;
    out.reserve(length);
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < length) {
        unsigned char b = s[i];
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            ++i;
            continue;
        }
        // Sequence length and the allowed range of the second byte (no overlong forms,
        // no encoded surrogates, nothing above U+10FFFF).
        size_t need = 0;
        // Only the second byte's range ever narrows: E0 80 would start an overlong form and ED A0
        // a surrogate.
        unsigned char lo = 0x80, hi = 0xBF;
        char32_t cp = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            // Bytes 80 to C1 and F5 to FF cannot start a sequence, so each is replaced on its own.
            out += static_cast<char16_t>(kReplacement);
            ++i;
            continue;
        }
        // Counts the lead byte and the continuation bytes accepted so far. The byte that broke a
        // sequence is not counted and is decoded afresh: E2 82 41 gives U+FFFD and then "A".
        size_t used = 1;
        bool valid = true;
        for (size_t k = 0; k < need; ++k) {
            if (i + used >= length) {
                valid = false;
                break;
            }
            unsigned char c = s[i + used];
            unsigned char min = k == 0 ? lo : 0x80, max = k == 0 ? hi : 0xBF;
            if (c < min || c > max) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
            ++used;
        }
        // An invalid sequence is replaced once, up to the byte that broke it.
        appendUtf16(out, valid ? cp : kReplacement);
        i += used;
    }
    return out;
}

std::string toUtf8(JNIEnv* env, jstring s) {
    if (!env || !s) return std::string();
    jsize n = env->GetStringLength(s);
    if (n <= 0) return std::string();
    std::vector<jchar> units(static_cast<size_t>(n));
    // The region is copied into our own buffer, so there are no string characters to release
    // afterwards.
    env->GetStringRegion(s, 0, n, units.data());
    return utf16ToUtf8(units.data(), units.size());
}

jstring toJString(JNIEnv* env, const char* utf8) {
    if (!env || !utf8) return nullptr;
    std::u16string units = utf8ToUtf16(utf8, std::char_traits<char>::length(utf8));
    static_assert(sizeof(char16_t) == sizeof(jchar), "jchar is a UTF-16 unit");
    return env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
}

// Uses the stored size, so NUL characters inside the text are kept; the const char* overload ends
// at the first one.
jstring toJString(JNIEnv* env, const std::string& utf8) {
    if (!env) return nullptr;
    std::u16string units = utf8ToUtf16(utf8.data(), utf8.size());
    return env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
}

LocalFrame::LocalFrame(JNIEnv* env, jint capacity) : m_env(env) {
    // Set only when the push succeeded, so pop() cannot close a frame that belongs to someone
    // else.
    m_open = env && env->PushLocalFrame(capacity) == JNI_OK;
}

LocalFrame::~LocalFrame() { pop(); }

// Clearing m_open first lets the frame be popped just once: after an early pop() the destructor
// does nothing, and a further call returns null even when given a reference.
jobject LocalFrame::pop(jobject keep) {
    if (!m_open) return nullptr;
    m_open = false;
    return m_env->PopLocalFrame(keep);
}

}  // namespace vorn::jni

// C linkage keeps the symbol's name unmangled, which a lookup by name depends on.
extern "C" JavaVM* vorn_jni_java_vm(void) { return vorn::jni::getJavaVM(); }
