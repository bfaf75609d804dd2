#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace ve {

class Image;
class Texture2D;

// Textures by key. File textures are keyed by the name they were asked for and read through
// FileUtils (so patched copies win). The cache holds one reference per entry; the textures it
// returns are owned by it. Main thread, except the decoding worker behind addImageAsync.
class TextureCache {
public:
    // Null when the load failed.
    using AsyncCallback = std::function<void(Texture2D*)>;

    static TextureCache* getInstance();
    // Stops the worker (requests not yet delivered are dropped, their callbacks never run)
    // and releases every texture.
    static void destroyInstance();

    // Synchronous load; null when the file is missing or does not decode.
    Texture2D* addImage(const std::string& path);
    // A worker decodes the file; the main thread makes the texture in a per-frame step of the
    // director's scheduler and calls back there. An already cached path is delivered at that
    // step too, never from inside this call. Callbacks run in the order the answers became
    // ready (a cached path's at once, a decoded file's when the worker is done with it).
    void addImageAsync(const std::string& path, AsyncCallback callback);
    // What the per-frame step may spend making textures from decoded images: once it has
    // spent this long, the answers left wait, in order, for the next frame's step. At least
    // one texture is made per frame, so every answer comes, however small the budget.
    // Synchronous loads are never held back.
    static constexpr std::chrono::microseconds kDefaultAsyncFrameBudget{250};
    void setAsyncFrameBudget(std::chrono::microseconds budget) { m_asyncFrameBudget = budget; }
    std::chrono::microseconds getAsyncFrameBudget() const { return m_asyncFrameBudget; }
    // Answers decoded (or failed) and not yet delivered: those the budget held back and those
    // the worker finished since the last step.
    size_t asyncAnswersWaiting();
    // A texture for a decoded image under `key`. An existing entry for the key wins. With an
    // empty key the texture is not cached and is returned autoreleased.
    Texture2D* addUIImage(Image* image, const std::string& key);

    Texture2D* textureForKey(const std::string& key) const;
    void removeTexture(Texture2D* texture);
    void removeTextureForKey(const std::string& key);
    // Drops the textures only the cache still holds.
    void removeUnusedTextures();
    void removeAllTextures();
    // After a GL context loss: every texture whose name belongs to the old context is made
    // again, cached or not (images re-uploaded, data textures blank).
    void reloadAllTextures();

    // A blank (transparent) texture for nodes that show nothing yet.
    Texture2D* getEmptyTexture();

    // Called when a texture cannot be made from a decoded image, before the one retry
    // (the character system frees its part images there).
    void setTextureFailureHandler(std::function<void()> handler) { m_failureHandler = std::move(handler); }

    size_t textureCount() const { return m_textures.size(); }

private:
    TextureCache() = default;
    ~TextureCache();

    struct Request {
        uint64_t id;
        std::string path;
    };
    struct Result {
        uint64_t id;
        std::string path;
        Image* image;  // one reference, or null when decoding failed (or nothing to decode)
    };
    struct Pending {
        std::string path;
        AsyncCallback callback;
    };

    Texture2D* createTexture(Image* image);
    void insert(const std::string& key, Texture2D* texture);
    void startWorker();
    void workerLoop();
    void scheduleStep();
    void deliverResults();

    std::map<std::string, Texture2D*> m_textures;  // each retained
    Texture2D* m_empty = nullptr;
    std::function<void()> m_failureHandler;

    // Main thread only: callbacks never reach the worker.
    std::map<uint64_t, Pending> m_pending;
    uint64_t m_nextId = 1;
    std::deque<Result> m_ready;  // taken from m_results, waiting for a frame's budget
    std::chrono::microseconds m_asyncFrameBudget = kDefaultAsyncFrameBudget;

    std::thread m_worker;
    std::mutex m_requestMutex;
    std::condition_variable m_requestReady;
    std::deque<Request> m_requests;
    bool m_quit = false;

    std::mutex m_resultMutex;
    std::deque<Result> m_results;
};

}  // namespace ve
