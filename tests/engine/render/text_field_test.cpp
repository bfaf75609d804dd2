// The engine's text field and the keyboard that types into it.
#include <string>
#include <vector>

#include "engine/input/input_events.h"
#include "engine/input/input_routing.h"
#include "engine/input/keyboard.h"
#include "engine/nodes/text_field.h"
#include "engine/textures/font_library.h"
#include "tests/engine/render/render_fixture.h"

using ve::Keyboard;
using ve::TextField;

namespace {

// A field that notes what the keyboard does to it.
class NotingField : public TextField {
public:
    // Returns an autoreleased field: the caller owns no reference and must have something retain
    // it, as field() does by adding it to the scene.
    static NotingField* make(const std::string& name, std::vector<std::string>* notes) {
        auto* f = new NotingField(name, notes);
        f->initWithPlaceHolder("<name>", "DejaVu Sans Mono", 20);
        f->autorelease();
        return f;
    }
    void didAttachWithKeyboard() override { m_notes->push_back(m_name + " attached"); }
    void didDetachWithKeyboard() override { m_notes->push_back(m_name + " detached"); }
    // The note is written before the base class takes the text, and it holds the whole text handed
    // over, not just the newly typed part. setString() leaves no such note: a test below sets "Ki"
    // that way and its first note is still "f attached".
    void setText(const std::string& text) override {
        m_notes->push_back(m_name + " text " + text);
        TextField::setText(text);
    }

private:
    NotingField(std::string name, std::vector<std::string>* notes) : m_name(std::move(name)), m_notes(notes) {}
    std::string m_name;
    // Not owned. It points at the fixture's list, which the fields of one test share, so the notes
    // also show the order of events between two fields. The list must outlive the fields, since a
    // late detach still writes to it.
    std::vector<std::string>* m_notes;
};

class TextFieldTest : public vorn::test::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // Without this, text passed to deliverText() in the tests would have no route to the
        // keyboard.
        ve::input::routeInputToDispatchers();
        frame();  // the scene is on the stage
    }
    void TearDown() override {
        // The handlers are installed through free functions and not in the fixture, so they would
        // outlast the test. They are emptied before the base fixture takes the stage down.
        ve::input::setTouchHandler({});
        ve::input::setKeyHandler({});
        ve::input::setAccelerationHandler({});
        ve::input::setTextHandler({});
        RenderTest::TearDown();
        ve::FontLibrary::destroyInstance();
    }
    NotingField* field(const std::string& name) {
        NotingField* f = NotingField::make(name, &m_notes);
        m_scene->addChild(f);
        return f;
    }
    std::vector<std::string> m_notes;
};

TEST_F(TextFieldTest, ShowsThePlaceholderWhileEmptyAndMasksSecretEntry) {
    TextField* f = field("f");
    EXPECT_EQ(f->getString(), "<name>");
    f->setString("Kim");
    EXPECT_EQ(f->getString(), "Kim");
    EXPECT_EQ(f->getInputText(), "Kim");
    f->setString("");
    EXPECT_EQ(f->getString(), "<name>");

    f->setInputType(TextField::kInputSecret);
    f->setString("abc");
    EXPECT_EQ(f->getString(), "***");
    EXPECT_EQ(f->getInputText(), "abc");
    f->setString("\xC3\xA9");  // é: two bytes, one character
    // The mask has one star per byte while getCharCount() counts characters, so this single
    // character gives two stars and a count of 1.
    EXPECT_EQ(f->getString(), "**");
    EXPECT_EQ(f->getCharCount(), 1u);
    f->setInputType(0);
    EXPECT_EQ(f->getString(), "\xC3\xA9") << "shown again when the entry is no longer secret";
}

TEST_F(TextFieldTest, TypedTextReachesTheAttachedFieldAsItsWholeText) {
    TextField* f = field("f");
    f->setString("Ki");
    vorn::test::LogCapture log;
    f->attachWithKeyboard();
    EXPECT_TRUE(f->isAttachedWithKeyboard());
    EXPECT_EQ(Keyboard::getInstance()->getText(), "Ki") << "the keyboard starts from the field's text";
    ve::input::deliverText("m");
    // The field holds "Ki" + "m" = "Kim" by now. This delivery adds " Lee" in one setText() call,
    // stops at the line break and detaches the field, so "ignored" is dropped and "late" finds no
    // field at all.
    ve::input::deliverText(" Lee\nignored");  // the line break is the Done key
    EXPECT_FALSE(f->isAttachedWithKeyboard());
    ve::input::deliverText("late");
    EXPECT_EQ(f->getInputText(), "Kim Lee");
    EXPECT_EQ(m_notes, (std::vector<std::string>{"f attached", "f text Kim", "f text Kim Lee", "f detached"}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"keyboard: attached", "keyboard: detached",
                                                     "keyboard: text typed while no field is attached; dropped"}));
}

TEST_F(TextFieldTest, OneFieldAtATime) {
    TextField* a = field("a");
    TextField* b = field("b");
    a->attachWithKeyboard();
    b->attachWithKeyboard();
    a->detachWithKeyboard();  // no longer attached: nothing happens
    ve::input::deliverText("x");
    // Attaching b makes the keyboard let go of a first, which is why "a detached" comes before "b
    // attached". The explicit detach of a adds no second note.
    EXPECT_EQ(m_notes, (std::vector<std::string>{"a attached", "a detached", "b attached", "b text x"}));
    EXPECT_EQ(a->getInputText(), "");
}

TEST_F(TextFieldTest, LeavingTheStageDetachesAndTheKeyboardHoldsItsField) {
    TextField* f = field("f");
    f->attachWithKeyboard();
    // The test's own reference keeps f valid when the scene gives up its reference on the next
    // line.
    f->retain();
    f->removeFromParent();
    EXPECT_FALSE(f->isAttachedWithKeyboard());
    EXPECT_EQ(m_notes, (std::vector<std::string>{"f attached", "f detached"}));
    f->attachWithKeyboard();  // off the stage, held only by the keyboard once the pool drains
    f->release();
    frame();
    // An ASSERT, because the lines below use f, and f is alive here only if the keyboard still
    // holds it.
    ASSERT_EQ(Keyboard::getInstance()->getAttached(), f);
    ve::input::deliverText("still here");
    EXPECT_EQ(f->getInputText(), "still here");
    // This ends the keyboard's hold, the last one on f, so f must not be used after it.
    f->detachWithKeyboard();
}

TEST_F(TextFieldTest, TheLogNeverShowsWhatWasTyped) {
    TextField* f = field("f");
    f->setInputType(TextField::kInputSecret);
    vorn::test::LogCapture log;
    f->attachWithKeyboard();
    // The line break ends the entry and is not part of it: seven characters give seven stars.
    // Detaching also writes to the log, so the loop below has lines to look through.
    ve::input::deliverText("hunter2\n");
    EXPECT_EQ(f->getString(), "*******");
    for (const std::string& line : log.lines()) EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
}

}  // namespace
