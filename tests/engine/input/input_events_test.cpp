/*
 * Tests the single global touch handler and key handler that input events are delivered to. A
 * setter installs a handler and returns the one it replaced, and delivery calls whichever is
 * installed at that moment or drops the event.
 */
#include "engine/input/input_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace input = ve::input;

namespace {

class InputEvents : public ::testing::Test {
protected:
    // The handlers capture the test's local variables by reference, so they must not stay
    // installed for a later test.
    void TearDown() override {
        input::setTouchHandler(nullptr);
        input::setKeyHandler(nullptr);
    }
};

TEST_F(InputEvents, EventsWithoutAHandlerAreDroppedAndSettersHandBackThePreviousOne) {
    input::deliverTouch(input::TouchPhase::kBegan, 1, 2, 3);  // nobody listens: nothing happens

    std::vector<std::string> seen;
    input::setKeyHandler([&](int code) { seen.push_back("first " + std::to_string(code)); });
    input::deliverKey(input::kKeyBack);
    input::KeyHandler previous =
        input::setKeyHandler([&](int code) { seen.push_back("second " + std::to_string(code)); });
    input::deliverKey(input::kKeyMenu);
    ASSERT_TRUE(previous);
    previous(7);
    EXPECT_EQ(seen, (std::vector<std::string>{"first 4", "second 82", "first 7"}));
}

TEST_F(InputEvents, AHandlerMayReplaceItselfWhileItRuns) {
    int calls = 0;
    float lastX = 0;
    // A capture too big for std::function's inline buffer: freed memory shows under ASan.
    const std::string tag(64, 'x');
    input::setTouchHandler([&calls, &lastX, tag](input::TouchPhase, int, float x, float) {
        ++calls;
        input::setTouchHandler(nullptr);                   // destroys the stored handler mid-call
        lastX = x + static_cast<float>(tag.size() == 64);  // its captures must still be alive
    });
    input::deliverTouch(input::TouchPhase::kEnded, 0, 10, 20);
    // The first call removed the handler, so this touch is dropped: calls stays 1 and lastX stays
    // 10 + 1 = 11 instead of becoming 31.
    input::deliverTouch(input::TouchPhase::kEnded, 0, 30, 40);
    EXPECT_EQ(calls, 1);
    EXPECT_FLOAT_EQ(lastX, 11);
}

}  // namespace
