#pragma once
#include <curl/curl.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "widgets/lazy_sprite.h"

class CURLDownloader;

// A lazy sprite whose picture is downloaded first: from an http or https URL into a cache file
// under the writable directory, named after the MD5 of the URL, and reused while younger than
// a maximum age. All transfers share one multi handle, at most 10 at once (the rest wait their
// turn), advanced once per frame from the sprites' visit step: no thread of its own, nothing
// that blocks. A transfer writes a temporary file that becomes the cache file only when it is
// complete; a sprite that leaves the stage cancels its transfer. Main thread only.
class WebSprite : public LazySprite {
public:
    static constexpr size_t kMaxRunning = 10;
    static constexpr long kMaxRedirects = 5;
    static constexpr size_t kDefaultMaxDownloadBytes = 8 * 1024 * 1024;
    // Body bytes taken in per frame by all transfers together (one block more at most): what
    // arrives beyond waits in the socket for the next frame, so a fast network cannot make a
    // long frame (receiving and writing a byte costs the main thread a few nanoseconds).
    // 64 KiB a frame is 3.75 MiB/s at 60 frames per second.
    static constexpr size_t kBytesPerFrame = 64 * 1024;
    // Finished transfers ended per frame (each closes and renames its file and begins the
    // next transfer); the others wait for the next frames.
    static constexpr size_t kEndingsPerFrame = 2;

    // Null for a URL that is not http or https, a directory that is not inside the writable
    // directory, or no writable directory. `dir` is relative to the writable directory (its
    // trailing "/" may be left out; it is made when missing); `maxAge` is in seconds.
    static WebSprite* webSpriteWithURL(const std::string& url, const std::string& dir, double maxAge);
    bool initWithURL(const std::string& url, const std::string& dir, double maxAge);

    const std::string& getURL() const { return m_url; }
    const std::string& getTempPath() const { return m_tempPath; }

    void StartDownload();
    // Ends the transfer, complete or not; a complete one becomes the cache file.
    void EndDownload();
    // In the multi handle (a queued transfer is not downloading yet).
    bool IsDownloading() const;

    // One round of every running transfer; at most once per frame.
    static void DoDownloadLoop();
    static void AddHandle(CURL* handle, WebSprite* sprite);
    static void DeleteHandle(CURL* handle);
    static size_t runningCount() { return handleToObject.size(); }
    static size_t queuedCount() { return pendingDownloads.size(); }
    // Finished, waiting for their turn to end.
    static size_t finishedCount() { return ms_finished.size(); }

    // Bodies larger than this are cut off and never become cache files.
    static void setMaxDownloadBytes(size_t bytes) { ms_maxDownloadBytes = bytes; }
    static size_t getMaxDownloadBytes() { return ms_maxDownloadBytes; }

    void onEnter() override;
    void onExit() override;
    void visit() override;
    // A picture that does not decode leaves the sprite blank and the cache file is removed, so
    // the next sprite downloads it again.
    void LoadCallback(ve::Texture2D* texture) override;

protected:
    WebSprite();
    ~WebSprite() override;

private:
    static size_t Receive(char* data, size_t size, size_t count, void* sprite);
    static bool IsFinished(CURL* handle);

    std::string m_url;
    std::string m_tempPath;
    std::unique_ptr<CURLDownloader> m_downloader;
    bool m_paused = false;  // the frame's byte budget ran out during this transfer's delivery

    static CURLM* ms_curlMulti;
    static unsigned ms_lastDownloadFrame;
    static size_t ms_maxDownloadBytes;
    static size_t ms_frameBytesLeft;
    static std::map<CURL*, WebSprite*> handleToObject;
    static std::map<CURL*, WebSprite*> pendingDownloads;
    static std::vector<CURL*> ms_finished;  // in handleToObject, done, in the order they finished
};

// 32 lowercase hexadecimal digits.
std::string Md5Hex(const std::string& bytes);
