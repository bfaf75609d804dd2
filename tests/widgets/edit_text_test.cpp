// Edit texts: what they show, where the caret goes, what their script function hears, and
// the dialog that moves out of the keyboard's way. Text in DejaVu Sans Mono at 20 points:
// 12 points per character.
#include <gtest/gtest.h>

#include <string>

#include "engine/input/keyboard.h"
#include "tests/widgets/widget_fixture.h"
#include "widgets/edit_text.h"

using ve::Keyboard;
using ve::Size;
using ve::Vec2;
using Phase = vorn::test::ScriptedWidgetTest::Phase;

namespace {

constexpr const char* kMonoFont = "DejaVu Sans Mono";

// A field 100 x 30 with a caret, its lower-left corner at (10, 10); the text function notes
// "text E".
class EditTextTest : public vorn::test::ScriptedWidgetTest {
protected:
    void SetUp() override {
        ScriptedWidgetTest::SetUp();
        run("function onText(e) note('text ' .. e) end");
    }
    EditText* makeField(int alignment = 0, ve::Node* parent = nullptr) {
        EditText* f = EditText::textFieldWithPlaceHolder("name?", Size(100, 30), alignment, kMonoFont, 20, true);
        EXPECT_NE(f, nullptr);
        f->setAnchorPoint(Vec2(0, 0));
        f->setPosition(Vec2(10, 10));
        f->registerTextHandler(function("onText"));
        (parent ? parent : m_scene)->addChild(f);
        return f;
    }
    // The text goes to the keyboard, not to a field, so it lands in whichever field is attached at
    // that moment.
    static void type(const std::string& text) { Keyboard::getInstance()->commitText(text); }
};

TEST_F(EditTextTest, SecretEntryShowsOneStarPerByteAndCountsCharacters) {
    EditText* f = makeField();
    f->setInputType(ve::TextField::kInputSecret);
    f->attachWithKeyboard();
    type("abc");
    EXPECT_EQ(f->getString(), "***");
    EXPECT_EQ(f->getInputText(), "abc");
    EXPECT_EQ(f->getCharCount(), 3u);
    // The letter takes two bytes in UTF-8, hence two stars but a count of one.
    f->setString("\xC3\xA9");  // é
    EXPECT_EQ(f->getString(), "**");
    EXPECT_EQ(f->getCharCount(), 1u);
}

TEST_F(EditTextTest, TheCaretFollowsTheTextForEachAlignment) {
    struct Case {
        int alignment;
        const char* text;
        float x;  // W = 100, T = 12 per character, capped at W
        const char* name;
    };
    // Two characters are 24 points wide, so the centred caret is at (100 + 24) / 2 = 62. Eleven
    // make 132, which is capped at the field's 100. An unknown alignment leaves the caret at 0.
    const Case cases[] = {
        {0, "ab", 24, "left: after the text"},
        {1, "ab", 62, "centre: (W + T) / 2"},
        {2, "ab", 100, "right: the field's right edge"},
        {0, "abcdefghijk", 100, "left, 132 points of text: the right edge"},
        {7, "ab", 0, "an alignment that is none of the three"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditText* f = makeField(c.alignment);
        f->setString(c.text);
        ve::LayerColor* caret = f->getCaret();
        ASSERT_NE(caret, nullptr);
        EXPECT_EQ(caret->getPosition(), Vec2(c.x, 15)) << "at half the height";
        EXPECT_EQ(caret->getAnchorPoint(), Vec2(0, 0.5f));
        EXPECT_EQ(caret->getContentSize(), Size(2, 24)) << "as high as an A";
        f->removeFromParent();
    }
    EditText* plain = EditText::textFieldWithPlaceHolder("name?", Size(100, 30), 0, kMonoFont, 20, false);
    plain->setString("ab");
    EXPECT_EQ(plain->getCaret(), nullptr) << "no caret asked for, none made";
}

TEST_F(EditTextTest, AttachingHidesThePlaceholderAndShowsTheBlinkingCaret) {
    EditText* f = makeField();
    EXPECT_EQ(f->getString(), "name?");
    f->attachWithKeyboard();
    EXPECT_EQ(f->getString(), "");
    EXPECT_TRUE(f->getCaret()->isVisible());
    EXPECT_EQ(f->getCaret()->getPosition(), Vec2(0, 15)) << "nothing typed yet: at the start";
    EXPECT_EQ(f->getCaret()->numberOfRunningActions(), 1u) << "blinking";
    f->detachWithKeyboard();
    EXPECT_EQ(f->getString(), "name?");
    EXPECT_FALSE(f->getCaret()->isVisible());
    EXPECT_EQ(f->getCaret()->numberOfRunningActions(), 0u);
    // Attaching reports 2 and detaching reports 3; swapping the placeholder in and out adds
    // nothing.
    EXPECT_EQ(eval("heard()"), "text 2,text 3");

    // Some text is set first, so that emptying it is a real change.
    f->setString("Kim");
    f->setString("");
    EXPECT_EQ(f->getString(), "name?") << "emptied from code while detached: the placeholder again";
}

TEST_F(EditTextTest, KeyboardEditsAreReportedAndTextFromCodeIsNot) {
    EditText* f = makeField();
    f->attachWithKeyboard();
    type("Ki");
    // After the 2 for attaching, the edit reports 0 and then 1. Both letters came in one commit,
    // so there is one pair and not two.
    EXPECT_EQ(eval("heard()"), "text 2,text 0,text 1");
    f->setString("Kim");
    // The previous reading emptied the notes, so an empty result means that setString itself
    // reported nothing.
    EXPECT_EQ(eval("heard()"), "");
    EXPECT_EQ(Keyboard::getInstance()->getText(), "Kim") << "the keyboard's text follows the attached field";
    // The typed character must join the text set from code, which works only if the keyboard and
    // the field agree on it.
    type("!");
    EXPECT_EQ(f->getInputText(), "Kim!");

    // The first field stays attached while this one receives its text.
    EditText* other = makeField();
    other->setString("Lee");
    EXPECT_EQ(Keyboard::getInstance()->getText(), "Kim!") << "another field's text is not the keyboard's";
}

// The keyboard's delete key (a window's Backspace) takes one character off, a whole UTF-8 one.
TEST_F(EditTextTest, TheDeleteKeyTakesTheLastCharacterOff) {
    EditText* f = makeField();
    Keyboard::getInstance()->deleteBackward();
    EXPECT_EQ(eval("heard()"), "") << "no field attached: nothing";
    f->attachWithKeyboard();
    type("K\xC3\xA9");  // Ké
    EXPECT_EQ(eval("heard()"), "text 2,text 0,text 1");
    // The last character is two bytes long, and one press must remove both; taking one would leave
    // broken UTF-8 behind.
    Keyboard::getInstance()->deleteBackward();
    EXPECT_EQ(f->getInputText(), "K");
    EXPECT_EQ(eval("heard()"), "text 0,text 1");
    Keyboard::getInstance()->deleteBackward();
    EXPECT_EQ(f->getInputText(), "");
    EXPECT_EQ(eval("heard()"), "text 0,text 1");
    Keyboard::getInstance()->deleteBackward();
    EXPECT_EQ(eval("heard()"), "") << "an empty text: nothing to take off";
}

TEST_F(EditTextTest, APressOnTheFieldOpensTheKeyboardWhereverItEnds) {
    EditText* f = makeField();
    VornTouchDispatcher::sharedDispatcher()->addHandler(f);
    // This press ends on the field but starts outside it, which shows that the starting point
    // decides whose press it is.
    touch(Phase::Began, {120, 120});
    touch(Phase::Ended, {20, 20});
    EXPECT_FALSE(f->isAttachedWithKeyboard()) << "began outside: not the field's";
    touch(Phase::Began, {20, 20});
    touch(Phase::Moved, {120, 120});
    // The field covers 10 to 110 by 10 to 40, so this release is outside it and still opens the
    // keyboard.
    touch(Phase::Ended, {120, 120});
    EXPECT_TRUE(f->isAttachedWithKeyboard());
    touch(Phase::Began, {20, 20});
    touch(Phase::Cancelled, {20, 20});
    // The notes cover the whole test: the single 2 comes from the second press, and neither the
    // first nor the cancelled one adds to it.
    EXPECT_EQ(eval("heard()"), "text 2") << "a cancelled press opens nothing";
}

TEST_F(EditTextTest, TheDialogHoldingTheFieldMovesUpAndBack) {
    TouchNode* dialog = TouchNode::touchNode();
    // The dialog fills the window, so the later touch at (120, 5) falls inside it but beside the
    // field.
    dialog->setContentSize(Size(kWidth, kHeight));
    m_scene->addChild(dialog);
    EditText* f = makeField(0, dialog);
    // The field is not passed to the dispatcher in this test; its touches arrive through the
    // dialog opened here, which is closed again at the end.
    DialogHelper::onOpen(dialog, 1);
    // The release attaches the field and lifts the dialog. Half of 30 is 15, 128 - 15 = 113, and
    // 0.75 x 113 = 84.75; less the field's 10 that leaves 74.75.
    touch(Phase::Began, {20, 20});
    touch(Phase::Ended, {20, 20});
    ASSERT_TRUE(f->isAttachedWithKeyboard());
    // 0.75 x (screen height 128 - half the field's 30) - the field's world y 10.
    EXPECT_FLOAT_EQ(dialog->getPosition().y, 74.75f);
    type("Jo");
    EXPECT_EQ(f->getInputText(), "Jo");
    // The start of the touch is enough to detach the field and bring the dialog down; both are
    // checked before the release is sent.
    touch(Phase::Began, {120, 5});  // elsewhere in the modal dialog
    EXPECT_FALSE(f->isAttachedWithKeyboard());
    EXPECT_FLOAT_EQ(dialog->getPosition().y, 0);
    touch(Phase::Ended, {120, 5});
    DialogHelper::onClose(dialog);
}

}  // namespace
