// Web and lazy sprites against vorn-devserver on loopback: cache files named after the URL,
// fresh files reused, ten transfers at a time, cancellation, and every way a download can go
// wrong leaving the sprite blank with nothing half-written on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/files/file_utils.h"
#include "engine/textures/texture_cache.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/widgets/widget_fixture.h"
#include "widgets/lazy_sprite.h"
#include "widgets/web_sprite.h"

namespace fs = std::filesystem;
using vorn::test::rgbNear;

namespace {

// Follows a picture from its URL to the screen. Creating a web sprite checks the URL and directory
// and looks for a fresh cache file; without one, entering the stage starts a transfer or queues
// it. Bytes gather in a temporary file, which becomes the cache file only when the download is
// complete, and the picture is decoded once the sprite is drawn. All of this advances with frames,
// so tests call serve() first, add sprites with web() and then pump() until a state is reached.
// The counts of running and queued transfers and the size limit are shared by all sprites.
constexpr ve::Color4B kFace{220, 60, 90, 255};

// Built from a range, so zero bytes inside a picture do not end the string.
std::string asText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(Md5Hex, KnownDigests) {
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // The digest covers the whole URL, scheme and host included, so the same path on another
    // server gets another cache file.
    EXPECT_EQ(Md5Hex("http://127.0.0.1/a.png"), "8d7be944aec2c03b8b0616fecfb90ac4");
}

// The server's root holds pictures under pics/; sprites cache into web/ of the writable directory.
class WebSpriteTest : public vorn::test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        ve::FileUtils::getInstance()->setWritablePath(m_writable.path());
        std::vector<uint8_t> px;
        for (int i = 0; i < 20 * 10; ++i) px.insert(px.end(), {kFace.r, kFace.g, kFace.b, kFace.a});
        m_face = asText(vorn::test::encodeRgbaPng(20, 10, px));
        const std::vector<uint8_t> grey(16 * 8 * 3, 200);
        m_photo = asText(vorn::test::encodeJpeg(16, 8, 3, grey));
        m_root.write("pics/face.png", m_face);
        m_root.write("pics/photo", m_photo);
        m_root.write("pics/photo.jpeg", m_photo);
        // Numbered pictures of a few kilobytes: noise does not compress.
        std::vector<uint8_t> noise;
        // The generator starts from a fixed value and wraps at 32 bits, so every run makes the
        // same pictures. Two of each pixel's four bytes are noise, which gives the small picture
        // about 40 * 40 * 2 = 3200 bytes that will not shrink.
        uint32_t x = 1;
        for (int i = 0; i < 40 * 40; ++i, x = x * 1664525u + 1013904223u)
            noise.insert(noise.end(), {static_cast<uint8_t>(x >> 24), static_cast<uint8_t>(x >> 16), 90, 255});
        m_numbered = asText(vorn::test::encodeRgbaPng(40, 40, noise));
        noise.clear();
        // x carries on from the small picture. About 360 * 360 * 2 = 259200 bytes of noise are
        // meant to exceed what one frame takes in; the first download test asserts that they do.
        for (int i = 0; i < 360 * 360; ++i, x = x * 1664525u + 1013904223u)
            noise.insert(noise.end(), {static_cast<uint8_t>(x >> 24), static_cast<uint8_t>(x >> 16), 90, 255});
        m_big = asText(vorn::test::encodeRgbaPng(360, 360, noise));
        m_root.write("pics/big.png", m_big);
        for (int i = 1; i <= 12; ++i) m_root.write("pics/p" + std::to_string(i) + ".png", m_numbered);
        frame();  // the scene is on the stage: sprites added to it start at once
    }
    void TearDown() override {
        // Must come before the two counts, because leaving the stage is what cancels a transfer.
        m_scene->removeAllChildren();  // every transfer ends
        EXPECT_EQ(WebSprite::runningCount(), 0u);
        EXPECT_EQ(WebSprite::queuedCount(), 0u);
        // The limit is static and one test lowers it to 1000, so it is put back for the tests that
        // follow.
        WebSprite::setMaxDownloadBytes(WebSprite::kDefaultMaxDownloadBytes);
        WidgetTest::TearDown();
    }

    // The dev server with these fault rules (a JSON list).
    void serve(const std::string& rules = "[]") {
        const std::string faults = m_root.write("faults.json", "{\"rules\": " + rules + "}");
        std::string error;
        // Call this before url(), web() or cacheFile(), which all build on the running server's
        // address. A failed start ends only this helper, not the test that called it.
        ASSERT_TRUE(m_server.Start({"--root", m_root.path(), "--faults", faults}, &error)) << error;
    }
    std::string url(const std::string& name) const { return m_server.Url() + name; }
    size_t gets(const std::string& name) const {
        // The space after the name keeps longer names out: "GET /pics/photo " does not match a
        // request for pics/photo.jpeg.
        const std::string log = m_server.Log(), line = "GET /" + name + " ";
        size_t n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    }

    WebSprite* web(const std::string& name, double maxAge = 3600, bool enter = true) {
        WebSprite* s = WebSprite::webSpriteWithURL(url(name), "web/", maxAge);
        EXPECT_NE(s, nullptr) << name;
        // Adding to the scene is what starts the transfer. With enter false the caller gets a
        // sprite that has only been created, for checks on creation alone.
        if (s && enter) {
            s->setPosition(64, 64);
            m_scene->addChild(s);
        }
        return s;
    }
    std::string cacheFile(const std::string& name, const std::string& extension) const {
        // Worked out at run time because the server's address is part of the hashed URL.
        return m_writable.path() + "web/" + Md5Hex(url(name)) + extension;
    }
    // Files in web/, relative.
    std::vector<std::string> cacheDir() const {
        std::vector<std::string> out;
        for (const std::string& f : m_writable.tree())
            if (f.rfind("web/", 0) == 0 && f != "web/") out.push_back(f.substr(4));
        return out;
    }

    // Frames, a few milliseconds apart, until `done` holds (bounded).
    bool pump(const std::function<bool()>& done, double seconds = 10) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // The condition is tested before each frame, so one that already holds costs no frame, and
        // tests can use it to take a sample between frames. On timeout the result is false and the
        // caller decides whether that is a failure.
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    static bool settled(const WebSprite* s) {
        // Not downloading is not enough, since a queued sprite is not downloading either. The
        // queue belongs to all sprites, so this suits tests that wait for one sprite at a time.
        return s->getState() == LazySprite::kLoaded ||
               (s->getState() == LazySprite::kNotOnDisk && !s->IsDownloading() && WebSprite::queuedCount() == 0);
    }
    // A sprite takes its picture's size on loading, so width 0 means no picture. kLoaded alone
    // does not prove there is one: a corrupt or missing file ends in that state too.
    static bool blank(const WebSprite* s) { return s->getContentSize().width == 0; }

    // Members are destroyed in reverse order, so the server goes before the directory it serves
    // from.
    vorn::test::TempDir m_root, m_writable;
    vorn::test::DevServer m_server;
    std::string m_face, m_photo, m_numbered, m_big;
};

TEST_F(WebSpriteTest, DownloadsIntoACacheFileNamedAfterTheUrlAndLoadsWhenDrawn) {
    serve();
    const struct {
        const char* name;
        const char* extension;
        float width, height;
    } cases[] = {
        {"pics/face.png", ".png", 20, 10},
        {"pics/photo", ".jpg", 16, 8},  // no extension the engine knows: ".jpg"
        {"pics/photo.jpeg", ".jpeg", 16, 8},
        {"pics/big.png", ".png", 360, 360},  // more than a frame's bytes: taken in over several frames
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebSprite* s = web(c.name);
        EXPECT_EQ(s->getState(), LazySprite::kNotOnDisk);
        ASSERT_TRUE(pump([s] { return s->getState() == LazySprite::kLoaded; }));
        EXPECT_EQ(s->getContentSize(), ve::Size(c.width, c.height)) << "the sprite takes the picture's size";
        // A reference to the fixture's own string, not a copy: the colour check below tells the
        // pictures apart by its address.
        const std::string& served = c.width == 360 ? m_big : std::string(c.extension) == ".png" ? m_face : m_photo;
        EXPECT_EQ(vorn::test::readText(cacheFile(c.name, c.extension)), served);
        // The big picture is noise and has no single colour to compare.
        if (c.width == 360) continue;
        frame();
        EXPECT_TRUE(rgbNear(pixelAt(64, 64), &served == &m_face ? kFace : ve::Color4B{200, 200, 200, 255}))
            << "drawn on top";
    }
    ASSERT_GT(m_big.size(), WebSprite::kBytesPerFrame);
    EXPECT_EQ(cacheDir().size(), 4u) << "no temporary file left";
}

TEST_F(WebSpriteTest, AFreshCacheFileIsUsedWithoutARequestAndMaxAgeZeroAlwaysDownloads) {
    serve();
    WebSprite* first = web("pics/face.png");
    ASSERT_TRUE(pump([first] { return first->getState() == LazySprite::kLoaded; }));
    // The log is counted at the end, so wait until the first request has been written to it.
    ASSERT_TRUE(m_server.WaitForLog("GET /pics/face.png "));

    WebSprite* fresh = web("pics/face.png", 3600);
    EXPECT_EQ(fresh->getState(), LazySprite::kReady) << "younger than an hour";
    ASSERT_TRUE(pump([fresh] { return fresh->getState() == LazySprite::kLoaded; }));
    EXPECT_EQ(fresh->getContentSize(), ve::Size(20, 10));

    WebSprite* again = web("pics/face.png", 0);
    EXPECT_EQ(again->getState(), LazySprite::kNotOnDisk) << "maxAge 0: never fresh enough";
    ASSERT_TRUE(pump([again] { return again->getState() == LazySprite::kLoaded; }));
    // One request for the first sprite and one for the sprite with maxAge 0. The fresh one adds
    // none.
    EXPECT_EQ(gets("pics/face.png"), 2u) << m_server.Log();
}

TEST_F(WebSpriteTest, TwoSpritesOfOneUrlDownloadIntoTheirOwnTemporaryFiles) {
    // The delay holds both transfers open while the temporary files are compared. With one shared
    // file the two downloads would write over each other.
    serve(R"([{"path": "pics/*", "delay_ms": 300}])");
    WebSprite* a = web("pics/face.png");
    WebSprite* b = web("pics/face.png");
    EXPECT_NE(a->getTempPath(), b->getTempPath());
    EXPECT_TRUE(fs::exists(a->getTempPath()));
    EXPECT_TRUE(fs::exists(b->getTempPath()));
    EXPECT_TRUE(a->IsDownloading());
    EXPECT_TRUE(b->IsDownloading());
    ASSERT_TRUE(pump([a, b] { return a->getState() == LazySprite::kLoaded && b->getState() == LazySprite::kLoaded; }));
    // Both end in the same cache file, and neither temporary file remains.
    EXPECT_EQ(cacheDir(), (std::vector<std::string>{Md5Hex(url("pics/face.png")) + ".png"}));
}

TEST_F(WebSpriteTest, TwelveAtOnceTenRunAndTwoWaitForAFreePlace) {
    // Slow answers keep the first ten transfers running while the counts are read.
    serve(R"([{"path": "pics/*", "delay_ms": 400}])");
    std::vector<WebSprite*> sprites;
    for (int i = 1; i <= 12; ++i) sprites.push_back(web("pics/p" + std::to_string(i) + ".png"));
    EXPECT_EQ(WebSprite::runningCount(), 10u);
    EXPECT_EQ(WebSprite::queuedCount(), 2u);
    int waiting = 0;
    // The two queued sprites are known by IsDownloading being false.
    for (WebSprite* s : sprites) waiting += s->IsDownloading() ? 0 : 1;
    EXPECT_EQ(waiting, 2);

    bool queueOnlyWhenFull = true;
    // The condition also takes a sample after each frame: if a transfer is still queued while
    // fewer than ten run, the flag drops and stays down.
    ASSERT_TRUE(pump([&] {
        if (WebSprite::queuedCount() > 0 && WebSprite::runningCount() < 10) queueOnlyWhenFull = false;
        for (WebSprite* s : sprites)
            if (s->getState() != LazySprite::kLoaded) return false;
        return true;
    }));
    EXPECT_TRUE(queueOnlyWhenFull) << "a free place is taken at once";
    // The pictures have equal bytes but different URLs, hence twelve files.
    EXPECT_EQ(cacheDir().size(), 12u);
}

TEST_F(WebSpriteTest, TransfersFinishingTogetherEndAFewAFrame) {
    serve(R"([{"path": "pics/*", "delay_ms": 300}])");  // every answer comes at about the same time
    std::vector<WebSprite*> sprites;
    for (int i = 1; i <= 10; ++i) sprites.push_back(web("pics/p" + std::to_string(i) + ".png"));
    size_t ended = 0, mostInOneFrame = 0;
    ASSERT_TRUE(pump([&] {  // called once between two frames
        size_t now = 0;
        // A sprite that has left kNotOnDisk has had its transfer ended. None goes back while it
        // stays on the stage, so the unsigned difference below cannot wrap.
        for (WebSprite* s : sprites) now += s->getState() != LazySprite::kNotOnDisk ? 1 : 0;
        mostInOneFrame = std::max(mostInOneFrame, now - ended);
        ended = now;
        for (WebSprite* s : sprites)
            if (s->getState() != LazySprite::kLoaded) return false;
        return true;
    }));
    // Without a limit per frame, all ten could be finished in one frame and hold it up.
    EXPECT_LE(mostInOneFrame, WebSprite::kEndingsPerFrame);
    EXPECT_EQ(cacheDir().size(), 10u) << "every picture in place, no temporary file left";
}

TEST_F(WebSpriteTest, LeavingTheStageCancelsAndLeavesNoTemporaryFile) {
    // At 200 bytes per second a picture of over 3000 bytes needs more than 15 seconds, so none can
    // finish in the 300 milliseconds waited here.
    serve(R"([{"path": "pics/*", "trickle_bps": 200}])");
    std::vector<WebSprite*> sprites;
    for (int i = 1; i <= 11; ++i) sprites.push_back(web("pics/p" + std::to_string(i) + ".png"));
    WebSprite* running = sprites[0];
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    // Used as a timer: frames keep running until the time is up, and the result does not matter.
    pump([until] { return std::chrono::steady_clock::now() > until; });
    EXPECT_TRUE(running->IsDownloading()) << "a few kilobytes at 200 bytes per second";
    EXPECT_EQ(cacheDir().size(), 11u) << "one temporary file per sprite, queued ones too";

    // Only this sprite is looked at after the removal, so only this one needs a reference of its
    // own.
    ve::RefPtr<WebSprite> kept(running);  // the scene holds the sprites no longer
    m_scene->removeAllChildren();
    EXPECT_EQ(WebSprite::runningCount(), 0u);
    EXPECT_EQ(WebSprite::queuedCount(), 0u);
    EXPECT_TRUE(cacheDir().empty());
    EXPECT_EQ(running->getState(), LazySprite::kNotOnDisk) << "back on the stage, it starts afresh";
}

// A process killed mid-download leaves its temporary file: the next process's first sprite of
// that directory removes it, and nothing else.
TEST_F(WebSpriteTest, TemporaryFilesLeftByAnEndedProcessGoAtTheFirstSprite) {
    serve();
    const std::string md5 = "0123456789abcdef0123456789abcdef";
    // What marks a leftover is the full shape of the name: 32 hex digits, a picture extension,
    // then a dot and a hex suffix.
    const std::vector<std::string> left = {md5 + ".png.55d3c1a0b2e0", md5 + ".jpg.7f"};
    // Each of these misses that shape by one thing: no suffix, a suffix with letters that are not
    // hex, an empty suffix, an unrelated name, and only 16 digits in front. A looser match would
    // delete finished cache files.
    const std::vector<std::string> kept = {md5 + ".png", md5 + ".png.backup", md5 + ".png.", "notes.txt",
                                           "0123456789abcdef.png.7f"};
    for (const std::string& name : left) m_writable.write("web/" + name, "part");
    for (const std::string& name : kept) m_writable.write("web/" + name, "kept");
    vorn::test::LogCapture log;
    // Not added to the scene, which shows that creating the sprite is enough to clear the
    // directory.
    WebSprite* s = web("pics/face.png", 3600, false);
    ASSERT_NE(s, nullptr);
    for (const std::string& name : left) EXPECT_FALSE(fs::exists(m_writable.path() + "web/" + name)) << name;
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(m_writable.path() + "web/" + name)) << name;
    EXPECT_EQ(log.count("WebSprite: removed " + left[0] + ", left by an unfinished download"), 1u);
}

TEST_F(WebSpriteTest, FailedCorruptRefusedAndOversizedDownloadsLeaveTheSpriteBlank) {
    // Rules go by path, so each case has its own picture; p8, used at the end, has no rule and is
    // served normally.
    serve(R"([
        {"path": "pics/p1.png", "close_after": 500},
        {"path": "pics/p2.png", "no_length": "chunked"},
        {"path": "pics/p3.png", "status": 404},
        {"path": "pics/p4.png", "flip": [16]},
        {"path": "pics/p5.png", "redirect": "file:///etc/hostname"},
        {"path": "pics/p6.png", "redirect": "{base}pics/p6.png"},
        {"path": "pics/p7.png", "redirect": "{base}pics/face.png"}
    ])");
    const struct {
        const char* name;
        int state;  // where the sprite ends
        bool cached;
        const char* why;
    } cases[] = {
        {"pics/p1.png", LazySprite::kNotOnDisk, false, "connection closed half-way"},
        {"pics/p2.png", LazySprite::kNotOnDisk, false, "no length: completeness cannot be told"},
        {"pics/p3.png", LazySprite::kNotOnDisk, false, "not found"},
        {"pics/p4.png", LazySprite::kLoaded, false, "complete but corrupt: the cache file is removed"},
        {"pics/p5.png", LazySprite::kNotOnDisk, false, "a redirect to a file: URL is refused"},
        {"pics/p6.png", LazySprite::kNotOnDisk, false, "more than 5 redirects"},
        {"pics/p7.png", LazySprite::kLoaded, true, "a redirect to another http URL is followed"},
    };
    // One sprite at a time, as settled() needs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        WebSprite* s = web(c.name);
        ASSERT_TRUE(pump([s] { return settled(s); }));
        EXPECT_EQ(s->getState(), c.state);
        // The cache file is named after the URL that was asked for, even when a redirect led
        // elsewhere: p7 holds the face picture under p7's own digest.
        EXPECT_EQ(fs::exists(cacheFile(c.name, ".png")), c.cached);
        // The corrupt picture reaches kLoaded like the good one, so state alone cannot separate
        // them; the size and the missing cache file do.
        EXPECT_EQ(blank(s), !c.cached);
        EXPECT_FALSE(fs::exists(s->getTempPath()));
    }
    EXPECT_EQ(gets("pics/p6.png"), 6u) << "the first request and five redirects";

    // Makes sure the picture really exceeds the limit set next; otherwise the refusal would prove
    // nothing.
    ASSERT_GT(m_numbered.size(), 1000u);
    WebSprite::setMaxDownloadBytes(1000);
    WebSprite* big = web("pics/p8.png");
    ASSERT_TRUE(pump([big] { return settled(big); }));
    EXPECT_EQ(big->getState(), LazySprite::kNotOnDisk) << "larger than the limit";
    EXPECT_FALSE(fs::exists(cacheFile("pics/p8.png", ".png")));
    EXPECT_FALSE(fs::exists(big->getTempPath()));
}

TEST_F(WebSpriteTest, OnlyWebUrlsAndDirectoriesInsideTheWritableOne) {
    serve();
    vorn::test::LogCapture log;
    // Another scheme or a missing one is refused at creation, before a transfer or a temporary
    // file exists.
    for (const char* bad : {"file:///etc/hostname", "ftp://127.0.0.1/x.png", "", "pics/face.png"})
        EXPECT_EQ(WebSprite::webSpriteWithURL(bad, "web/", 60), nullptr) << bad;
    // Refused are a step upwards at the start or hidden in the middle, an absolute path, an empty
    // part between two slashes, and a backslash.
    for (const char* dir : {"../out/", "/tmp/", "a/../../b/", "a//b/", "a\\b/"})
        EXPECT_EQ(WebSprite::webSpriteWithURL(url("pics/face.png"), dir, 60), nullptr) << dir;
    WebSprite* top = WebSprite::webSpriteWithURL(url("pics/face.png"), "", 60);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->getPath(), m_writable.path() + Md5Hex(url("pics/face.png")) + ".png");
    // Given without a closing slash; the path below shows that one is added.
    WebSprite* deep = WebSprite::webSpriteWithURL(url("pics/face.png"), "cache/faces", 60);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->getPath(), m_writable.path() + "cache/faces/" + Md5Hex(url("pics/face.png")) + ".png");
    // No frame has run since, so the directory is made at creation, not when the transfer starts.
    EXPECT_TRUE(fs::is_directory(m_writable.path() + "cache/faces")) << "made when missing";

    ve::FileUtils::getInstance()->setWritablePath("");
    EXPECT_EQ(WebSprite::webSpriteWithURL(url("pics/face.png"), "web/", 60), nullptr) << "no writable directory";
}

TEST_F(WebSpriteTest, ALazySpriteLoadsNothingUntilItIsDrawnVisible) {
    addSolidPng("lazy.png", 12, 6, kFace);
    LazySprite* s = LazySprite::lazySpriteWithFile("lazy.png");
    ASSERT_NE(s, nullptr);
    // Hidden before it joins the scene, so no frame can draw it by accident and start the load.
    s->setVisible(false);
    s->setPosition(64, 64);
    m_scene->addChild(s);
    ve::Node* hidden = ve::Node::create();
    hidden->setVisible(false);
    LazySprite* inHidden = LazySprite::lazySpriteWithFile("lazy.png");
    hidden->addChild(inHidden);
    m_scene->addChild(hidden);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(s->getState(), LazySprite::kReady);
    EXPECT_EQ(inHidden->getState(), LazySprite::kReady) << "a hidden parent hides it too";
    // The cache is asked as well, because the states alone would not show a picture decoded ahead
    // of time.
    EXPECT_EQ(ve::TextureCache::getInstance()->textureForKey("lazy.png"), nullptr) << "not decoded";
    EXPECT_EQ(s->getContentSize(), ve::Size(0, 0));

    s->setVisible(true);
    frame();
    // One visible frame only starts the load. The picture arrives in a later frame, which is why
    // pump() follows.
    EXPECT_EQ(s->getState(), LazySprite::kLoading);
    ASSERT_TRUE(pump([s] { return s->getState() == LazySprite::kLoaded; }));
    EXPECT_EQ(s->getContentSize(), ve::Size(12, 6));
    frame();
    EXPECT_TRUE(rgbNear(pixelAt(64, 64), kFace));

    LazySprite* missing = LazySprite::lazySpriteWithFile("missing.png");
    m_scene->addChild(missing);
    // A file that cannot be found also ends in kLoaded, so the sprite does not try again at every
    // draw.
    ASSERT_TRUE(pump([missing] { return missing->getState() == LazySprite::kLoaded; }));
    EXPECT_EQ(missing->getContentSize(), ve::Size(0, 0)) << "blank";
    EXPECT_EQ(LazySprite::lazySpriteWithFile(""), nullptr);
}

}  // namespace
