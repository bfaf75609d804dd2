/*
 * Holds reference-counted GL textures in a map by key and fills it in two ways. Synchronous calls
 * decode and upload at once; asynchronous ones pass a path through m_requests to a worker thread,
 * which returns a decoded image through m_results. A scheduler step on the main thread moves those
 * answers to m_ready, uploads them within a time budget and runs the callbacks. Each of the two
 * queues shared with the worker has its own mutex, while the map, m_pending and m_ready belong to
 * the main thread.
 */
#include "engine/textures/texture_cache.h"

#include <chrono>
#include <vector>

#include "engine/app/director.h"
#include "engine/app/scheduler.h"
#include "engine/base/log.h"
#include "engine/files/file_utils.h"
#include "engine/textures/image.h"
#include "engine/textures/texture2d.h"

namespace ve {

namespace {
TextureCache* g_cache = nullptr;
const char* const kAsyncStepKey = "TextureCache.deliverAsync";
}  // namespace

TextureCache* TextureCache::getInstance() {
    if (!g_cache) g_cache = new TextureCache();
    return g_cache;
}

void TextureCache::destroyInstance() {
    delete g_cache;
    g_cache = nullptr;
}

// m_quit is set under the mutex so that the worker cannot test it, miss the notification and sleep
// on. A decode already running is waited for, and its image is among the results released after
// the join.
TextureCache::~TextureCache() {
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        m_quit = true;
        m_requests.clear();
    }
    m_requestReady.notify_all();
    if (m_worker.joinable()) m_worker.join();
    for (Result& r : m_results) safeRelease(r.image);
    m_results.clear();
    for (Result& r : m_ready) safeRelease(r.image);
    m_ready.clear();
    m_pending.clear();
    // The scheduled step captures this, so it has to go before the object does.
    if (Director::hasInstance()) Director::getInstance()->getScheduler()->unschedule(this, kAsyncStepKey);
    removeAllTextures();
    safeRelease(m_empty);
}

// Returns a texture whose one reference belongs to the caller, or null after at most two attempts
// on the same object.
Texture2D* TextureCache::createTexture(Image* image) {
    Texture2D* texture = new Texture2D();
    if (texture->initWithImage(image)) return texture;
    // Memory is the usual reason: let the owner of big caches give some back, then try once more.
    if (m_failureHandler) {
        m_failureHandler();
        if (texture->initWithImage(image)) return texture;
    }
    texture->release();
    return nullptr;
}

void TextureCache::insert(const std::string& key, Texture2D* texture) {
    // Retain comes before release: putting a texture back under its own key when the map holds the
    // last reference goes 1, 2, 1 and never touches 0.
    texture->retain();
    auto it = m_textures.find(key);
    if (it != m_textures.end()) {
        it->second->release();
        it->second = texture;
    } else {
        m_textures.emplace(key, texture);
    }
}

// The count goes 1 at creation, 2 after insert, 1 after the release, so the map alone owns what is
// returned. A failure is not remembered; the next call tries the file again.
Texture2D* TextureCache::addImage(const std::string& path) {
    if (Texture2D* cached = textureForKey(path)) return cached;
    Image* image = new Image();
    Texture2D* texture = image->initWithImageFile(path) ? createTexture(image) : nullptr;
    image->release();
    if (!texture) return nullptr;
    insert(path, texture);
    texture->release();
    return texture;
}

Texture2D* TextureCache::addUIImage(Image* image, const std::string& key) {
    if (!image) return nullptr;
    if (!key.empty())
        if (Texture2D* cached = textureForKey(key)) return cached;
    Texture2D* texture = createTexture(image);
    if (!texture) return nullptr;
    if (key.empty()) {
        texture->autorelease();
        return texture;
    }
    insert(key, texture);
    texture->release();
    return texture;
}

// Two requests for the same uncached path are both decoded. The second delivery finds the first
// one's texture in the map and drops its own image, and both callbacks get the same texture.
void TextureCache::addImageAsync(const std::string& path, AsyncCallback callback) {
    const uint64_t id = m_nextId++;
    m_pending.emplace(id, Pending{path, std::move(callback)});
    if (textureForKey(path)) {
        std::lock_guard<std::mutex> lock(m_resultMutex);
        m_results.push_back(Result{id, path, nullptr});
    } else {
        startWorker();
        {
            std::lock_guard<std::mutex> lock(m_requestMutex);
            m_requests.push_back(Request{id, path});
        }
        m_requestReady.notify_one();
    }
    scheduleStep();
}

void TextureCache::startWorker() {
    if (m_worker.joinable()) return;
    FileUtils::getInstance();  // made here, on the main thread, not raced by the worker
    m_worker = std::thread([this] { workerLoop(); });
}

// Decoding runs with no lock held, so the main thread can go on queueing. A failed decode still
// posts a result, with a null image, because its callback has to be answered too.
void TextureCache::workerLoop() {
    for (;;) {
        Request request;
        {
            std::unique_lock<std::mutex> lock(m_requestMutex);
            // The condition also covers spurious wakeups and requests queued before the wait
            // began.
            m_requestReady.wait(lock, [this] { return m_quit || !m_requests.empty(); });
            if (m_quit) return;
            request = std::move(m_requests.front());
            m_requests.pop_front();
        }
        Image* image = new Image();
        if (!image->initWithImageFile(request.path)) {
            image->release();
            image = nullptr;
        }
        std::lock_guard<std::mutex> lock(m_resultMutex);
        m_results.push_back(Result{request.id, std::move(request.path), image});
    }
}

void TextureCache::scheduleStep() {
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    if (scheduler->isScheduled(this, kAsyncStepKey)) return;
    scheduler->schedule(
        this, kAsyncStepKey, [this](float) { deliverResults(); }, 0, false);
}

// Answers are moved out under a short lock, so uploads and callbacks never block the worker. A
// callback may call addImageAsync: its answer goes to m_results, not to the m_ready being drained,
// and waits for a later step.
void TextureCache::deliverResults() {
    {
        std::lock_guard<std::mutex> lock(m_resultMutex);
        for (Result& r : m_results) m_ready.push_back(std::move(r));
        m_results.clear();
    }
    // A big picture is a copy of all its pixels into GL: many in one frame would make a long one.
    const auto start = std::chrono::steady_clock::now();
    bool madeOne = false;
    while (!m_ready.empty()) {
        Texture2D* texture = textureForKey(m_ready.front().path);
        if (!texture && m_ready.front().image) {
            // The budget is tested only before a further upload. If the first takes 400 of 250
            // microseconds, cached or failed answers next in line are still delivered, and the
            // first one needing an upload stops the loop, staying at the front to keep the order.
            if (madeOne && std::chrono::steady_clock::now() - start >= m_asyncFrameBudget) break;
            madeOne = true;
            texture = createTexture(m_ready.front().image);
            if (texture) {
                insert(m_ready.front().path, texture);
                texture->release();
            }
        }
        // The answer leaves m_ready and m_pending before its callback runs, so a callback that
        // re-enters the cache finds both in a settled state.
        Result r = std::move(m_ready.front());
        m_ready.pop_front();
        safeRelease(r.image);
        auto it = m_pending.find(r.id);
        if (it == m_pending.end()) continue;
        AsyncCallback callback = std::move(it->second.callback);
        m_pending.erase(it);
        if (callback) callback(texture);
    }
    // Requests still with the worker keep their m_pending entries, and so keep the step scheduled.
    if (m_pending.empty()) Director::getInstance()->getScheduler()->unschedule(this, kAsyncStepKey);
}

size_t TextureCache::asyncAnswersWaiting() {
    std::lock_guard<std::mutex> lock(m_resultMutex);
    return m_ready.size() + m_results.size();
}

Texture2D* TextureCache::textureForKey(const std::string& key) const {
    auto it = m_textures.find(key);
    return it == m_textures.end() ? nullptr : it->second;
}

// One texture may sit under several keys, each with its own reference, so the whole map is
// scanned. The pointer is only compared after a release, never followed.
void TextureCache::removeTexture(Texture2D* texture) {
    if (!texture) return;
    for (auto it = m_textures.begin(); it != m_textures.end();) {
        if (it->second == texture) {
            it->second->release();
            it = m_textures.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::removeTextureForKey(const std::string& key) {
    auto it = m_textures.find(key);
    if (it == m_textures.end()) return;
    it->second->release();
    m_textures.erase(it);
}

void TextureCache::removeUnusedTextures() { releaseEntriesHeldOnlyHere(m_textures); }

void TextureCache::removeAllTextures() {
    // The map is emptied before the first release, so code run by a texture's destruction cannot
    // meet entries already released.
    std::map<std::string, Texture2D*> textures;
    textures.swap(m_textures);
    for (auto& entry : textures) entry.second->release();
}

void TextureCache::reloadAllTextures() { Texture2D::reloadAllStale(); }

// Made on first use and held outside m_textures, so the remove calls leave it alone. If making it
// fails, null is returned and the next call tries again.
Texture2D* TextureCache::getEmptyTexture() {
    if (m_empty) return m_empty;
    static const uint8_t kClear[2 * 2 * 4] = {};
    Image* image = new Image();
    if (image->initWithRawData(kClear, sizeof kClear, 2, 2, Image::Layout::kRGBA8888, true))
        m_empty = createTexture(image);
    image->release();
    return m_empty;
}

}  // namespace ve
