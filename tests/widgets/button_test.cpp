// Buttons: images from file names, states, script functions and the touch phases, with
// real Lua functions as handlers and touches fed through the engine's touch dispatcher.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_engine.h"
#include "engine/audio/recording_audio_backend.h"
#include "engine/base/autorelease_pool.h"
#include "engine/input/touch_dispatcher.h"
#include "engine/script/script_engine.h"
#include "tests/support/script_runner.h"
#include "tests/widgets/widget_fixture.h"
#include "touch/vorn_touch_dispatcher.h"
#include "widgets/button.h"
#include "widgets/scale9_sprite.h"

using ve::Node;
using ve::Size;
using ve::Vec2;
using vorn::test::Catcher;

namespace {

// Declared ahead because SetUp registers it with Lua, while its body needs the complete ButtonTest
// class.
int countEffects(lua_State* L);

// A button 40 x 40 at (20, 20) inside a holder node of the scene, with its idle, pressed and
// disabled images red, green and blue; script functions that note what they hear.
class ButtonTest : public vorn::test::ScriptedWidgetTest {
protected:
    void SetUp() override {
        // The base set-up has to come first: the lines below already use the script engine, the
        // scene and the picture helper.
        ScriptedWidgetTest::SetUp();
        addSolidPng("idle.png", 16, 16, kRed);
        addSolidPng("pressed.png", 16, 16, kGreen);
        addSolidPng("disabled.png", 16, 16, kBlue);
        // onClick looks up the global effects when it is called, so the name must be registered
        // before the first click. The count it puts in its note shows whether the sound was
        // requested before or after the function ran.
        lua_register(m_engine->getLuaState(), "effects", &countEffects);
        run(R"(
            function onClick(tag) note('click ' .. tag .. ' after ' .. effects() .. ' sound') end
            function onSelected(pressed) note('selected ' .. tostring(pressed)) end
        )");
        m_holder = Node::create();
        m_scene->addChild(m_holder);
        frame();  // the holder is on the stage from here on
        ASSERT_TRUE(m_holder->isRunning());
    }
    void TearDown() override {
        ve::AudioEngine::end();
        ScriptedWidgetTest::TearDown();
    }

    // The usual button: enabled, tag 7, a sound, both functions; registered with the dispatcher.
    Button* makeButton(const char* selected = "pressed.png", const char* disabled = "disabled.png") {
        Button* b = Button::itemFromFilePath("idle.png", selected, disabled);
        // A fatal ASSERT can only stand in a function returning void, so this one, which returns
        // the button, uses EXPECT.
        EXPECT_NE(b, nullptr);
        b->setPosition(Vec2(20, 20));
        b->setContentSize(Size(40, 40));
        b->setTag(7);
        // The factory hands out a disabled button, so it has to be enabled here before it will
        // claim a touch.
        b->setIsEnabled(true);
        b->setSfxForSelection("click.ogg");
        b->registerClickHandler(function("onClick"));
        b->registerSelectedHandler(function("onSelected"));
        m_holder->addChild(b);
        return b;
    }

public:
    // Adds 1 for each recorded request whose operation and name both match, so other sounds do not
    // count. It is public and static because the Lua callback countEffects calls it without a test
    // object.
    static int effects() {
        auto backend =
            std::dynamic_pointer_cast<ve::RecordingAudioBackend>(ve::AudioEngine::getInstance()->getBackend());
        int n = 0;
        for (const ve::AudioRequest& r : backend->requests()) n += r.op == "playEffect" && r.name == "click.ogg";
        return n;
    }

    // Public so that the steps of the touch table can hide it through their ButtonTest reference.
    Node* m_holder = nullptr;
};

int countEffects(lua_State* L) {
    // The number goes on the Lua stack, and the returned 1 tells Lua that there is one result to
    // take from it.
    lua_pushinteger(L, ButtonTest::effects());
    return 1;
}

// The button covers 20 to 60 on both axes, so (40, 40) and (50, 30) hit it and (100, 100) misses.
const Vec2 kInside(40, 40), kOutside(100, 100), kInsideToo(50, 30);

using Step = std::function<void(ButtonTest&, Button*, Catcher* child)>;
// The phase and the point are captured by value, so the step stays valid after this function
// returns. The touch is sent when the case runs, not while the table is being built.
Step at(ButtonTest::Phase phase, Vec2 p) {
    return [phase, p](ButtonTest& t, Button*, Catcher*) { t.touch(phase, p); };
}
Step began(Vec2 p) { return at(ButtonTest::Phase::Began, p); }
Step moved(Vec2 p) { return at(ButtonTest::Phase::Moved, p); }
Step ended(Vec2 p) { return at(ButtonTest::Phase::Ended, p); }
Step cancelled(Vec2 p) { return at(ButtonTest::Phase::Cancelled, p); }

// One row of the table: the steps run in order on a fresh button, and the remaining fields are
// what must be true afterwards. The notes in heard are joined by commas, and an empty string means
// that no script function was called.
struct TouchCase {
    const char* name;
    std::vector<Step> steps;
    std::string heard;
    int sounds;
    int caughtBehind;  // touches the handler registered before the button received
};

TEST_F(ButtonTest, TouchPhases) {
    auto disable = [](ButtonTest&, Button* b, Catcher*) { b->setIsEnabled(false); };
    auto noFunctions = [](ButtonTest&, Button* b, Catcher*) {
        b->unregisterClickHandler();
        b->unregisterSelectedHandler();
    };
    auto noClickFunction = [](ButtonTest&, Button* b, Catcher*) { b->unregisterClickHandler(); };
    // This hides the holder and not the button, whose own visible flag stays set. The press still
    // selects and unselects, but the click must be held back because of the ancestor.
    auto hideHolder = [](ButtonTest& t, Button*, Catcher*) { t.m_holder->setVisible(false); };
    // The child is made hidden for every case, and only this step lets it take part.
    auto childInside = [](ButtonTest&, Button*, Catcher* child) { child->setVisible(true); };

    // In the first row the click is noted last and already counts 1 sound, so the order on release
    // is unselect, sound, function. Sliding out ends the press for good: coming back in adds no
    // second "selected true", and the release does not click. Without a click function there is no
    // sound either. Disabling during a press suppresses the click, but the release still reports
    // "selected false".
    const TouchCase cases[] = {
        {"press and release inside",
         {began(kInside), moved(kInsideToo), ended(kInsideToo)},
         "selected true,selected false,click 7 after 1 sound",
         1,
         0},
        {"slide out, back in, release",
         {began(kInside), moved(kOutside), moved(kInside), ended(kInside)},
         "selected true,selected false",
         0,
         0},
        {"cancelled", {began(kInside), cancelled(kInside)}, "selected true,selected false", 0, 0},
        {"began outside", {began(kOutside), ended(kInside)}, "", 0, 1},
        {"disabled: claims nothing", {disable, began(kInside), ended(kInside)}, "", 0, 1},
        {"no script function: claims nothing", {noFunctions, began(kInside), ended(kInside)}, "", 0, 1},
        {"only the selected function",
         {noClickFunction, began(kInside), ended(kInside)},
         "selected true,selected false",
         0,
         0},
        {"inside an invisible ancestor",
         {hideHolder, began(kInside), ended(kInside)},
         "selected true,selected false",
         0,
         0},
        {"disabled while pressed", {began(kInside), disable, ended(kInside)}, "selected true,selected false", 0, 0},
        {"a child handler goes first", {childInside, began(kInside), ended(kInside)}, "", 0, 0},
    };
    for (const TouchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The holder is shared by all cases, and the one that hides it would otherwise spoil those
        // after it.
        m_holder->setVisible(true);
        Catcher* behind = Catcher::create();
        // Registered before the button, this catcher gets a touch only when the button does not
        // claim it. Its began count therefore tells claimed touches from declined ones.
        VornTouchDispatcher::sharedDispatcher()->addHandler(behind);
        Button* b = makeButton();
        Catcher* child = Catcher::create();
        child->setContentSize(Size(40, 40));
        child->setVisible(false);
        b->addChild(child, 5);
        // Only the catcher behind and the button are passed to the dispatcher here. Being a child
        // of the button is enough for the child to receive the touch first.
        VornTouchDispatcher::sharedDispatcher()->addHandler(b);
        auto backend =
            std::dynamic_pointer_cast<ve::RecordingAudioBackend>(ve::AudioEngine::getInstance()->getBackend());
        // Cleared right before the steps, so that effects() counts the sounds of this case alone.
        backend->clearRequests();

        for (const Step& step : c.steps) step(*this, b, child);
        // Reading the notes also empties them, so the next case starts with none.
        EXPECT_EQ(eval("heard()"), c.heard);
        EXPECT_EQ(effects(), c.sounds);
        EXPECT_EQ(behind->began, c.caughtBehind);
        EXPECT_FALSE(b->getIsSelected()) << "every case ends released";
        if (child->isVisible()) {
            EXPECT_EQ(child->ended, 1) << "the child got the whole touch";
        }

        // Handlers left registered would take part in the touches of the next case, so both go
        // before the button leaves its holder.
        VornTouchDispatcher::sharedDispatcher()->removeAllHandlers();
        b->removeFromParent();
    }
}

TEST_F(ButtonTest, ImagesFollowTheStates) {
    Button* b = makeButton();
    Node* idle = b->getNormalImage();
    Node* pressed = b->getSelectedImage();
    Node* disabled = b->getDisabledImage();
    ASSERT_TRUE(idle && pressed && disabled);
    // The names of the visible images are joined, so two at once would read "idlepressed" and none
    // would read "". One comparison thus checks all three images.
    auto shown = [&] {
        return std::string(idle->isVisible() ? "idle" : "") + (pressed->isVisible() ? "pressed" : "") +
               (disabled->isVisible() ? "disabled" : "");
    };
    EXPECT_EQ(shown(), "idle");
    b->selected();
    EXPECT_EQ(shown(), "pressed");
    EXPECT_TRUE(b->getIsSelected());
    b->setIsEnabled(false);
    EXPECT_EQ(shown(), "disabled") << "disabling hides the pressed image";
    EXPECT_TRUE(b->getIsSelected()) << "and leaves the state alone";
    // The button is still disabled here, yet unselected() brings the idle image up: the last call
    // decides what shows.
    b->unselected();
    EXPECT_EQ(shown(), "idle");
    // The button was disabled already, and the call must still bring the disabled image back. A
    // setter that returned early on an unchanged value would leave the idle image showing.
    b->setIsEnabled(false);
    EXPECT_EQ(shown(), "disabled");
    b->setIsEnabled(true);
    EXPECT_EQ(shown(), "idle");
    EXPECT_EQ(eval("heard()"), "selected true,selected false");

    frame();
    // The position is the button's lower-left corner, so (22, 22) is just inside and (19, 19) just
    // outside. Placed by its centre, the button would cover 0 to 40 and paint both.
    EXPECT_TRUE(vorn::test::rgbNear(pixelAt(22, 22), kRed)) << "the idle image at the button's corner";
    EXPECT_TRUE(vorn::test::rgbNear(pixelAt(19, 19), kBlack));

    // Without pressed and disabled images the idle image stands in.
    Button* plain = makeButton(nullptr, nullptr);
    plain->selected();
    EXPECT_TRUE(plain->getNormalImage()->isVisible());
    plain->setIsEnabled(false);
    EXPECT_TRUE(plain->getNormalImage()->isVisible());
}

TEST_F(ButtonTest, FactoryMakesADisabledButtonShowingItsIdleImage) {
    Button* b = Button::itemFromFilePath("idle.png", "pressed.png", "disabled.png");
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->getIsEnabled());
    // A new button is disabled but shows its idle image; the disabled image appears only once
    // setIsEnabled(false) is called.
    EXPECT_TRUE(b->getNormalImage()->isVisible());
    EXPECT_FALSE(b->getSelectedImage()->isVisible());
    EXPECT_FALSE(b->getDisabledImage()->isVisible());
    EXPECT_EQ(b->getChildrenCount(), 3u);
    EXPECT_EQ(b->getNormalImage()->getAnchorPoint(), Vec2(0, 0));

    // The idle image is required, and without it there is no button. A missing pressed image
    // merely leaves that image null.
    EXPECT_EQ(Button::itemFromFilePath("missing.png", "pressed.png", nullptr), nullptr);
    EXPECT_EQ(Button::itemFromFilePath(nullptr, nullptr, nullptr), nullptr);
    Button* withoutPressed = Button::itemFromFilePath("idle.png", "missing.png", nullptr);
    ASSERT_NE(withoutPressed, nullptr);
    EXPECT_EQ(withoutPressed->getSelectedImage(), nullptr);
}

TEST_F(ButtonTest, FileNamesWithACentreRectangleMakeNineSliceImages) {
    // The directory name carries the pattern while the file in it is just plain.png, which shows
    // that only the last part of the path is examined.
    ASSERT_EQ(mkdir((m_dir + "/dir.4.4.4.4.repeat").c_str(), 0755), 0);
    for (const char* name : {"btn_ok.12.10.8.6.stretch.png", "name.4.4.4.4.repeat.png", "name.4.4.4.4.png",
                             "Caps.4.4.4.4.REPEAT.PNG", "dir.4.4.4.4.repeat/plain.png"})
        addSolidPng(name, 32, 32, kWhite);
    struct Case {
        const char* path;
        bool nineSlice;
        bool stretch;
        ve::Rect centre;
    };
    const Case cases[] = {
        {"btn_ok.12.10.8.6.stretch.png", true, true, {12, 10, 8, 6}},
        {"name.4.4.4.4.repeat.png", true, false, {4, 4, 4, 4}},
        {"name.4.4.4.4.png", false, false, {}},
        {"Caps.4.4.4.4.REPEAT.PNG", true, false, {4, 4, 4, 4}},
        {"dir.4.4.4.4.repeat/plain.png", false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Node* node = Button::makeNode(c.path);
        ASSERT_NE(node, nullptr);
        auto* nine = dynamic_cast<Scale9Sprite*>(node);
        ASSERT_EQ(nine != nullptr, c.nineSlice);
        if (nine) {
            EXPECT_EQ(nine->isStretch(), c.stretch);
            EXPECT_EQ(nine->getCentreRect(), c.centre);
        } else {
            EXPECT_NE(dynamic_cast<ve::Sprite*>(node), nullptr);
        }
    }
    EXPECT_EQ(Button::makeNode(nullptr), nullptr);
    // A name that fits the pattern does not help when the file is missing: the result is null, as
    // for a plain name.
    EXPECT_EQ(Button::makeNode("missing.4.4.4.4.stretch.png"), nullptr);
}

TEST_F(ButtonTest, ReplacedImagesLeaveAndImagesFollowTheSize) {
    Button* b = makeButton();
    Node* oldIdle = b->getNormalImage();
    // The extra reference keeps the old image alive after the button lets go of it, so its parent
    // can still be asked. It is given back below.
    oldIdle->retain();
    Node* newIdle = Button::makeNode("idle.png");
    b->setNormalImage(newIdle);
    EXPECT_EQ(oldIdle->getParent(), nullptr) << "the old image left the button";
    EXPECT_EQ(newIdle->getParent(), b);
    EXPECT_EQ(b->getChildrenCount(), 3u);
    oldIdle->release();
    // Old and new are the same node here. A setter that dropped the old image before taking the
    // new one could remove or destroy the very image it was given.
    b->setNormalImage(newIdle);
    EXPECT_EQ(newIdle->getParent(), b) << "setting the same image keeps it";
    b->setSelectedImage(nullptr);
    EXPECT_EQ(b->getChildrenCount(), 2u);

    addSolidPng("frame.4.4.4.4.stretch.png", 12, 12, kWhite);
    b->setDisabledImage(Button::makeNode("frame.4.4.4.4.stretch.png"));
    // The size reaches plain and nine-slice images alike, including the 12 x 12 one set just
    // before.
    b->setContentSize(Size(70, 30));
    EXPECT_EQ(b->getNormalImage()->getContentSize(), Size(70, 30));
    EXPECT_EQ(b->getDisabledImage()->getContentSize(), Size(70, 30));

    Button* only = makeButton(nullptr, nullptr);
    only->setContentSize(Size(50, 10));
    EXPECT_EQ(only->getNormalImage()->getContentSize(), Size(50, 10));
    EXPECT_EQ(only->getChildrenCount(), 1u);
}

TEST_F(ButtonTest, ScriptFunctionsAreLetGo) {
    // Counts are compared with this starting value, so functions the engine may already hold do
    // not matter.
    const int before = m_engine->handlerCount();
    Button* b = makeButton();
    EXPECT_EQ(m_engine->handlerCount(), before + 2);
    b->registerClickHandler(function("onClick"));
    EXPECT_EQ(m_engine->handlerCount(), before + 2) << "the replaced function is dropped";
    b->unregisterSelectedHandler();
    EXPECT_EQ(m_engine->handlerCount(), before + 1);
    EXPECT_EQ(b->getSelectedHandler(), 0);

    // executeClickHandler skips the enabled, visibility and sound rules; activate does not.
    b->setIsEnabled(false);
    b->activate();
    b->executeClickHandler();
    // There is a single note although two calls were made, so activate did nothing on the disabled
    // button. The count of 0 shows that the direct call played no sound.
    EXPECT_EQ(eval("heard()"), "click 7 after 0 sound");

    // Registered again so that leaving the scene has both functions to drop, not just the click
    // function.
    b->registerSelectedHandler(function("onSelected"));
    b->removeFromParent();  // leaving the scene drops both
    EXPECT_EQ(m_engine->handlerCount(), before);
    // The button has left its parent but can still be asked, because the autorelease pool is not
    // drained until further down. It must not be used after that.
    EXPECT_EQ(b->getClickHandler(), 0);

    // This button never gets a parent, so leaving a scene cannot free its functions; only its
    // destruction can.
    Button* loose = Button::itemFromFilePath("idle.png", nullptr, nullptr);
    loose->registerClickHandler(function("onClick"));
    loose->registerSelectedHandler(function("onSelected"));
    EXPECT_EQ(m_engine->handlerCount(), before + 2);
    ve::AutoreleasePool::current().drain();  // the only reference
    EXPECT_EQ(m_engine->handlerCount(), before) << "a destroyed button drops its functions";
}

TEST_F(ButtonTest, WithoutAScriptEngineTheCallsAreSkipped) {
    Button* b = makeButton();
    VornTouchDispatcher::sharedDispatcher()->addHandler(b);
    // The engine goes away while the button still holds its function numbers. Those numbers are
    // enough to claim a touch, but calling them has to be skipped.
    m_engine.reset();
    touch(Phase::Began, kInside);
    EXPECT_TRUE(b->getIsSelected()) << "a button with functions still claims";
    touch(Phase::Ended, kInside);
    EXPECT_FALSE(b->getIsSelected());
    EXPECT_EQ(effects(), 1) << "the sound plays, the function is gone";
    // There is no result to compare: the call simply has to return without an engine.
    b->executeClickHandler();
}

}  // namespace
