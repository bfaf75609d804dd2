#pragma once
#include <jni.h>

#include <string>
#include <vector>

namespace vorn::jni {

// Creates the process's Java VM with these options (-Djava.class.path=..., -X..., -D...); an
// option the VM does not know is an error. Returns JNI_CreateJavaVM's result; `vm` and `env`
// are set on JNI_OK. Inline, so that only what starts a VM (the runner, the tests) links
// libjvm: the game library is loaded by a VM and never makes one.
inline jint startJavaVM(const std::vector<std::string>& options, JavaVM** vm, JNIEnv** env) {
    std::vector<JavaVMOption> raw(options.size());
    for (size_t i = 0; i < options.size(); ++i) raw[i].optionString = const_cast<char*>(options[i].c_str());
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(raw.size());
    args.options = raw.data();
    args.ignoreUnrecognized = JNI_FALSE;
    void* made = nullptr;
    const jint rc = JNI_CreateJavaVM(vm, &made, &args);
    *env = static_cast<JNIEnv*>(made);
    return rc;
}

}  // namespace vorn::jni
