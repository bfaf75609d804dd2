#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/input/touch_dispatcher.h"
#include "engine/script/script_engine.h"
#include "engine/textures/font_library.h"
#include "engine/textures/texture2d.h"
#include "engine/textures/texture_cache.h"
#include "tests/engine/render/render_fixture.h"
#include "tests/support/script_runner.h"
#include "touch/dialog_helper.h"
#include "touch/touch_node.h"
#include "touch/vorn_touch_dispatcher.h"

namespace vorn::test {

// A texel of a coordinate picture; (-1, -1) where none shows.
struct Texel {
    int x = -1, y = -1;
    bool operator==(const Texel& o) const { return x == o.x && y == o.y; }
    friend std::ostream& operator<<(std::ostream& os, const Texel& t) {
        return os << "texel(" << t.x << ", " << t.y << ")";
    }
};

// Widgets drawn into the pbuffer (128 x 128, one world point per pixel) from pictures in the
// test's package.
class WidgetTest : public RenderTest {
protected:
    // An opaque picture (at most 31 x 31) whose every texel tells its own coordinates,
    // (8x + 4, 8y + 4, 128) with y down; its texture samples nearest, so every window pixel
    // shows exactly one texel.
    std::string addCoordinatePng(const std::string& name, int w, int h) {
        std::vector<uint8_t> px;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                px.insert(px.end(), {static_cast<uint8_t>(8 * x + 4), static_cast<uint8_t>(8 * y + 4), 128, 255});
        addPng(name, w, h, px);
        ve::TextureCache::getInstance()->addImage(name)->setAliasTexParameters();
        return name;
    }

    std::string addSolidPng(const std::string& name, int w, int h, ve::Color4B c) {
        std::vector<uint8_t> px;
        for (int i = 0; i < w * h; ++i) px.insert(px.end(), {c.r, c.g, c.b, c.a});
        return addPng(name, w, h, px);
    }

    // The coordinate texel shown at window pixel (x, y), y up.
    Texel texelAt(int x, int y) const {
        ve::Color4B c = pixelAt(x, y);
        if (c.b < 120 || c.b > 136) return Texel();
        return Texel{(c.r - 4 + 3) / 8, (c.g - 4 + 3) / 8};
    }
};

// Claims every touch offered to it and counts the phases it got: stands for what lies
// behind a widget.
class Catcher : public TouchNode {
public:
    static Catcher* create() {
        auto* c = new Catcher();
        c->init();
        c->autorelease();
        return c;
    }
    bool touchBegan(ve::Touch*, ve::Event*) override { return ++began, true; }
    bool touchEnded(ve::Touch*, ve::Event*) override { return ++ended, true; }
    int began = 0, ended = 0;
};

// Widgets with real Lua functions as their script handlers and touches fed through the
// engine's touch dispatcher. The script has note(s), which records a line, and heard(), which
// answers the lines recorded since the last call, joined by commas. The scene is on the stage.
class ScriptedWidgetTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        m_engine = std::make_unique<ve::ScriptEngine>();
        run(kNoteAndHeard);
        frame();
    }
    void TearDown() override {
        DialogHelper::cleanUp();
        VornTouchDispatcher::purgeSharedDispatcher();
        m_engine.reset();
        WidgetTest::TearDown();
        ve::FontLibrary::destroyInstance();
    }

    void run(const std::string& chunk) { ASSERT_TRUE(runScript(*m_engine, chunk)); }
    std::string eval(const std::string& expression) { return evalScript(*m_engine, expression); }
    // The script global `name`, a function, as a handler.
    ve::ScriptHandler function(const char* name) {
        lua_State* L = m_engine->getLuaState();
        lua_getglobal(L, name);
        ve::ScriptHandler h = ve::ScriptHandler::fromStack(L, -1);
        lua_pop(L, 1);
        return h;
    }

public:  // scenario tables drive these
    enum class Phase { Began, Moved, Ended, Cancelled };
    // A touch at world point (x, y) (the window shows one point per pixel).
    void touch(Phase phase, ve::Vec2 world, int id = 1) {
        float x = world.x, y = kHeight - world.y;  // view pixels, y down
        ve::TouchDispatcher* d = ve::TouchDispatcher::getInstance();
        switch (phase) {
            case Phase::Began: d->handleTouchesBegin(&id, &x, &y, 1); break;
            case Phase::Moved: d->handleTouchesMove(&id, &x, &y, 1); break;
            case Phase::Ended: d->handleTouchesEnd(&id, &x, &y, 1); break;
            case Phase::Cancelled: d->handleTouchesCancel(&id, &x, &y, 1); break;
        }
    }

    std::unique_ptr<ve::ScriptEngine> m_engine;
};

}  // namespace vorn::test
