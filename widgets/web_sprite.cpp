#include "widgets/web_sprite.h"

#include <dirent.h>
#include <openssl/evp.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <set>
#include <vector>

#include "engine/app/director.h"
#include "engine/base/log.h"
#include "engine/files/file_utils.h"
#include "engine/files/safe_path.h"
#include "engine/textures/image.h"
#include "engine/textures/texture_cache.h"
#include "patch/curl_downloader.h"

CURLM* WebSprite::ms_curlMulti = nullptr;
unsigned WebSprite::ms_lastDownloadFrame = 0;
size_t WebSprite::ms_maxDownloadBytes = WebSprite::kDefaultMaxDownloadBytes;
size_t WebSprite::ms_frameBytesLeft = WebSprite::kBytesPerFrame;
std::map<CURL*, WebSprite*> WebSprite::handleToObject;
std::map<CURL*, WebSprite*> WebSprite::pendingDownloads;
std::vector<CURL*> WebSprite::ms_finished;

namespace {

constexpr size_t kDownloadBuffer = 32768;

bool IsWebUrl(const std::string& url) {
    return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}

// The directory below the writable path, with its trailing "/" ("" for the writable path
// itself); false when it would lead out of it.
bool CacheDirectory(const std::string& dir, std::string* out) {
    std::string d = dir;
    if (!d.empty() && d.back() == '/') d.pop_back();
    if (d.empty()) {
        out->clear();
        return true;
    }
    const char* reason = nullptr;
    if (!ve::isSafeRelativePath(d, &reason)) {
        ve::log("WebSprite: refused directory %s (%s)", ve::printableName(dir).c_str(), reason ? reason : "?");
        return false;
    }
    *out = d + "/";
    return true;
}

// The extension of the URL when the engine knows it as a picture's, else ".jpg".
std::string CacheExtension(const std::string& url) {
    const size_t dot = url.rfind('.');
    if (dot == std::string::npos || ve::Image::formatFromName(url) == ve::Image::Format::kUnknown) return ".jpg";
    return url.substr(dot);
}

bool AllOf(const std::string& text, size_t from, size_t to, const char* chars) {
    return from < to && text.find_first_not_of(chars, from) >= to;
}

// A temporary file is named after its cache file and the sprite: "<md5>.<extension>.<hex>".
bool IsTemporaryName(const std::string& name) {
    static const char kHex[] = "0123456789abcdef";
    const size_t extension = 33, suffix = name.find('.', extension);
    return name.size() > extension && AllOf(name, 0, 32, kHex) && name[32] == '.' && suffix != std::string::npos &&
           AllOf(name, extension, suffix, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") &&
           AllOf(name, suffix + 1, name.size(), kHex);
}

// A process that ended mid-download left its temporary files behind. The first sprite of a
// directory in this process removes them: no transfer of this process writes there yet.
void RemoveLeftTemporaryFiles(const std::string& directory) {
    static std::set<std::string> swept;
    if (!swept.insert(directory).second) return;
    DIR* dir = opendir(directory.c_str());
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (IsTemporaryName(name) && unlinkat(dirfd(dir), name.c_str(), 0) == 0)
            ve::log("WebSprite: removed %s, left by an unfinished download", name.c_str());
    }
    closedir(dir);
}

}  // namespace

std::string Md5Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

WebSprite* WebSprite::webSpriteWithURL(const std::string& url, const std::string& dir, double maxAge) {
    auto* sprite = new WebSprite();
    return ve::autoreleasedIfInit(sprite, sprite->initWithURL(url, dir, maxAge));
}

WebSprite::WebSprite() {
    m_state = kNotOnDisk;
    if (!ms_curlMulti) {
        CurlGlobalInitOnce();
        ms_curlMulti = curl_multi_init();  // for the life of the process
    }
    if (ms_lastDownloadFrame == 0) ms_lastDownloadFrame = ve::Director::getInstance()->getTotalFrames();
}

WebSprite::~WebSprite() { EndDownload(); }

bool WebSprite::initWithURL(const std::string& url, const std::string& dir, double maxAge) {
    if (!IsWebUrl(url)) {
        ve::log("WebSprite: only http and https URLs are downloaded");
        return false;
    }
    std::string subdir;
    if (!CacheDirectory(dir, &subdir)) return false;
    const std::string writable = ve::FileUtils::getInstance()->getWritablePath();
    if (writable.empty()) {
        ve::log("WebSprite: no writable directory");
        return false;
    }
    if (!ve::FileUtils::createDirectories(writable + subdir)) {
        ve::log("WebSprite: cannot make %s", (writable + subdir).c_str());
        return false;
    }
    RemoveLeftTemporaryFiles(writable + subdir);
    m_url = url;
    const std::string cachePath = writable + subdir + Md5Hex(url) + CacheExtension(url);
    struct stat st {};
    if (stat(cachePath.c_str(), &st) == 0 && static_cast<double>(std::time(nullptr)) < st.st_mtime + maxAge)
        m_state = kReady;  // fresh enough: no download
    return LazySprite::initWithFile(cachePath);
}

void WebSprite::onEnter() {
    LazySprite::onEnter();
    if (m_state == kNotOnDisk) StartDownload();
}

void WebSprite::onExit() {
    EndDownload();  // a transfer still running is cancelled
    LazySprite::onExit();
}

void WebSprite::visit() {
    if (m_state == kNotOnDisk) DoDownloadLoop();
    LazySprite::visit();
}

void WebSprite::StartDownload() {
    if (m_downloader) return;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)));
    m_tempPath = m_path + suffix;
    auto downloader = std::make_unique<CURLDownloader>(kDownloadBuffer);
    TransferLimits limits;
    limits.maxBytes = static_cast<long long>(ms_maxDownloadBytes);
    limits.maxRedirects = kMaxRedirects;
    downloader->SetLimits(limits);
    if (!downloader->Init(m_url, m_tempPath)) {
        ve::log("WebSprite: cannot write %s", m_tempPath.c_str());
        std::remove(m_tempPath.c_str());
        return;
    }
    CURL* curl = downloader->m_curl;
    // The downloader's own writing, behind the frame's byte budget.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WebSprite::Receive);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    m_downloader = std::move(downloader);
    if (handleToObject.size() < kMaxRunning)
        AddHandle(curl, this);
    else
        pendingDownloads.emplace(curl, this);
}

size_t WebSprite::Receive(char* data, size_t size, size_t count, void* self) {
    auto* sprite = static_cast<WebSprite*>(self);
    if (ms_frameBytesLeft == 0) {
        sprite->m_paused = true;
        return CURL_WRITEFUNC_PAUSE;  // libcurl keeps the block and hands it over again
    }
    const size_t n = size * count;
    ms_frameBytesLeft -= n < ms_frameBytesLeft ? n : ms_frameBytesLeft;
    return CURLDownloader::WriteCallback(data, size, count, sprite->m_downloader.get());
}

bool WebSprite::IsDownloading() const { return m_downloader && handleToObject.count(m_downloader->m_curl) != 0; }

void WebSprite::AddHandle(CURL* handle, WebSprite* sprite) {
    curl_multi_add_handle(ms_curlMulti, handle);
    handleToObject[handle] = sprite;
}

void WebSprite::DeleteHandle(CURL* handle) {
    handleToObject.erase(handle);
    ms_finished.erase(std::remove(ms_finished.begin(), ms_finished.end(), handle), ms_finished.end());
    curl_multi_remove_handle(ms_curlMulti, handle);
}

void WebSprite::DoDownloadLoop() {
    const unsigned frame = ve::Director::getInstance()->getTotalFrames();
    // Once per frame, however many sprites draw (a director made again counts from 0 again).
    if (ms_lastDownloadFrame == frame) return;
    ms_lastDownloadFrame = frame;
    ms_frameBytesLeft = kBytesPerFrame;
    // Transfers held back take their turn first, while the budget lasts (unpausing delivers
    // at once); once it is spent the rest are held too, so that libcurl reads no socket
    // beyond it (a block read past the budget is copied aside and handed over again later).
    for (const auto& entry : handleToObject) {
        WebSprite* sprite = entry.second;
        if (IsFinished(entry.first)) continue;
        if (sprite->m_paused && ms_frameBytesLeft > 0) {
            sprite->m_paused = false;
            curl_easy_pause(entry.first, CURLPAUSE_CONT);  // may deliver, and be held again
        } else if (!sprite->m_paused && ms_frameBytesLeft == 0) {
            sprite->m_paused = true;
            curl_easy_pause(entry.first, CURLPAUSE_RECV);
        }
    }
    int running = 0;
    curl_multi_perform(ms_curlMulti, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(ms_curlMulti, &left))
        if (msg->msg == CURLMSG_DONE && handleToObject.count(msg->easy_handle) != 0 && !IsFinished(msg->easy_handle))
            ms_finished.push_back(msg->easy_handle);
    // Transfers of the same size sharing the budget finish together, and each ending closes
    // and renames a file and begins the next transfer: a few a frame, the others wait in the
    // order they finished (complete, with nothing more to read).
    for (size_t n = 0; n < kEndingsPerFrame && !ms_finished.empty(); ++n)
        handleToObject.at(ms_finished.front())->EndDownload();  // which takes it off the list
}

bool WebSprite::IsFinished(CURL* handle) {
    return std::find(ms_finished.begin(), ms_finished.end(), handle) != ms_finished.end();
}

void WebSprite::EndDownload() {
    if (!m_downloader) return;
    CURL* handle = m_downloader->m_curl;
    m_downloader->Close();
    bool installed = false;
    if (IsDownloading()) {
        DeleteHandle(handle);
        // Complete on the wire and on disk (the downloader takes nothing past the limits): only
        // then the cache file.
        if (m_downloader->IsCompleted() && !m_downloader->HasWriteError()) {
            // rename() replaces an older cache file at once: readers see the old or the new one.
            // (Removing the old one first would spare ext4's writing out of a file that
            // replaces another, but its removal then takes up to milliseconds now and then.)
            if (std::rename(m_tempPath.c_str(), m_path.c_str()) == 0) {
                installed = true;
                m_state = kReady;
                // A picture cached under this name before is an older download.
                ve::TextureCache::getInstance()->removeTextureForKey(m_path);
            } else {
                ve::log("WebSprite: rename failed... %s", m_path.c_str());
            }
        }
    } else {
        pendingDownloads.erase(handle);
    }
    if (!installed) std::remove(m_tempPath.c_str());
    m_downloader.reset();
    while (!pendingDownloads.empty() && handleToObject.size() < kMaxRunning) {
        auto first = pendingDownloads.begin();
        AddHandle(first->first, first->second);
        pendingDownloads.erase(first);
    }
}

void WebSprite::LoadCallback(ve::Texture2D* texture) {
    if (!texture) {
        ve::log("WebSprite: %s does not decode; removed", m_path.c_str());
        std::remove(m_path.c_str());
    }
    LazySprite::LoadCallback(texture);
}
