// Starting a patch run on its own thread, and ending it: a new run waits for the earlier one.
#include <openssl/crypto.h>

#include <chrono>
#include <cstdlib>
#include <system_error>

#include "bridge/vorn_friends.h"
#include "patch/curl_downloader.h"
#include "patch/vorn_patcher.h"
#include "jni/jni_support.h"

bool VornPatcher::Start() {
    // libcurl's (and OpenSSL's) global state is made here, on the starting thread, not on the patch thread.
    CurlGlobalInitOnce();
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit([] { GetInstance()->StopAtExit(); }); });
    // Runs never overlap: an earlier one is asked to stop and waited for.
    StopRun();
    if (!PrepareRun()) return false;
    {
        std::lock_guard<std::mutex> lock(filePatchedLock);
        m_status.clear();
    }
    m_running = true;
    m_threadDone = false;
    try {
        m_thread = std::thread(&VornPatcher::PatchThread, this);
    } catch (const std::system_error&) {
        m_running = false;
        return false;
    }
    return true;
}

bool VornPatcher::PrepareRun() {
    {
        std::lock_guard<std::mutex> lock(filePatchedLock);
        m_progress = 0;
        m_fileVersions.clear();
    }
    m_removeList.clear();
    for (const char* dir : {"patch", "files", "vornfriends/etc", "vornfriends/pic"})
        if (!EnsurePathExists(m_basePath, dir)) return false;
    ProcessBundledFiles();
    if (ReadPatchFormatVersion() == 1) ProcessPatchedFiles();
    return true;
}

void VornPatcher::WaitForPatchThread() {
    if (m_thread.joinable()) m_thread.join();
}

void VornPatcher::StopRun() {
    if (!m_thread.joinable()) return;
    m_abort = true;
    m_thread.join();
    m_abort = false;
}

void VornPatcher::StopAtExit() {
    if (!m_thread.joinable()) return;
    m_abort = true;
    // A run in a Java call while the VM itself is exiting may never come back: wait a
    // little for it, then leave it to the process's end.
    for (int i = 0; i < 300 && !m_threadDone; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (m_threadDone)
        m_thread.join();
    else
        m_thread.detach();
}

void VornPatcher::PatchThread(VornPatcher* self) {
    // The platform bridge's background-task calls need a JNI environment on this thread.
    vorn::jni::ScopedAttach java("vorn-patch");
    VornBeginBackgroundTask();
    std::string status = self->Patch();
    {
        std::lock_guard<std::mutex> lock(filePatchedLock);
        self->m_status = status;
    }
    self->m_running = false;
    VornEndBackgroundTask(status == "ok");
    OPENSSL_thread_stop();  // the thread's own OpenSSL state goes with it
    self->m_threadDone = true;
}
