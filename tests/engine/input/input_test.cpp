/*
 * Tests how the keypad and accelerometer dispatchers pass input to registered delegates. The
 * keypad side checks registration order, duplicates and removal in the middle of a dispatch
 * through a shared log of calls; the accelerometer side checks replacement and that a reading
 * arrives unaltered.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/accelerometer.h"
#include "engine/input/keypad_dispatcher.h"
#include "tests/support/input_fixture.h"

namespace {

struct Keys : ve::KeypadDelegate {
    std::vector<std::string>* log;
    std::string name;
    // When set, the back key makes this delegate unregister another one while the dispatcher is
    // still going through its list.
    ve::KeypadDelegate* removeOnBack = nullptr;
    Keys(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
    void keyBackClicked() override {
        log->push_back(name + ".back");
        if (removeOnBack) ve::KeypadDispatcher::getInstance()->removeDelegate(removeOnBack);
    }
    void keyMenuClicked() override { log->push_back(name + ".menu"); }
};

class InputDispatchers : public vorn::test::InputTest {};

TEST_F(InputDispatchers, KeypadReachesEveryDelegateAndSkipsOnesRemovedMeanwhile) {
    ve::KeypadDispatcher* k = ve::KeypadDispatcher::getInstance();
    EXPECT_FALSE(k->dispatchKeypad(ve::KeypadKey::Back));
    std::vector<std::string> log;
    Keys a(&log, "a"), b(&log, "b");
    k->addDelegate(&a);
    k->addDelegate(&b);
    // A second registration of the same delegate adds nothing: the log below has a single
    // "a.menu".
    k->addDelegate(&a);
    EXPECT_TRUE(k->dispatchKeypad(ve::KeypadKey::Menu));
    a.removeOnBack = &b;
    // a was registered first, so it runs first and removes b before b's turn; "b.back" never
    // appears.
    k->dispatchKeypad(ve::KeypadKey::Back);
    k->removeDelegate(&a);
    // With b removed during the dispatch and a just now, nobody is left and the result is false
    // again.
    EXPECT_FALSE(k->dispatchKeypad(ve::KeypadKey::Back));
    EXPECT_EQ(log, (std::vector<std::string>{"a.menu", "b.menu", "a.back"}));
}

TEST_F(InputDispatchers, AccelerometerHandsReadingsOverUnchanged) {
    struct Sink : ve::AccelerometerDelegate {
        std::vector<ve::Acceleration> got;
        void didAccelerate(const ve::Acceleration& a) override { got.push_back(a); }
    } first, second;
    ve::AccelerometerDispatcher* acc = ve::AccelerometerDispatcher::getInstance();
    acc->addDelegate(&first);
    // setDelegate clears what addDelegate registered, so first receives nothing, and passing null
    // later leaves the list empty.
    acc->setDelegate(&second);  // replaces
    acc->didAccelerate({0.25, -1, 0.5, 12.5});
    EXPECT_TRUE(first.got.empty());
    ASSERT_EQ(second.got.size(), 1u);
    EXPECT_EQ(second.got[0].x, 0.25);
    EXPECT_EQ(second.got[0].y, -1);
    EXPECT_EQ(second.got[0].z, 0.5);
    EXPECT_EQ(second.got[0].timestamp, 12.5);
    acc->setDelegate(nullptr);
    EXPECT_FALSE(acc->hasAnyDelegate());
}

}  // namespace
