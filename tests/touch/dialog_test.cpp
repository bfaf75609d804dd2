/*
 * Checks how DialogHelper shares touches between open dialogs, the application beneath and the
 * on-screen keyboard. Probes write each callback they get to a common log, and most tests compare
 * that whole log with an expected one, so a call too many fails as surely as a missing one. The
 * first table plays touch scenarios, the second works out how far a dialog moves up for its text
 * field, and the single tests after them cover opening, closing, script functions and priority.
 * DialogHelper's state is static, so a test reads it back through its getters and not from an
 * object.
 */
#include <gtest/gtest.h>

#include "tests/touch/touch_world.h"

namespace {

using vorn::test::Log;
using vorn::test::Probe;
using Claim = vorn::test::Probe::Claim;
using World = vorn::test::TouchLayerTest;
using DialogScenario = vorn::test::Scenario<World>;

// A text field stand-in: a probe that is its own edit-text face and logs its detach.
class FakeEditText : public Probe, public VornEditTextBase {
public:
    // Follows the engine's create pattern: the autorelease pool holds the new object until a
    // parent retains it through addChild, so callers don't release it.
    static FakeEditText* make(Log* log, Claim claim) {
        FakeEditText* e = new FakeEditText(log, claim);
        e->init();
        e->autorelease();
        return e;
    }
    // Node and touch handler are the same object here, so a test can compare getEditText with the
    // pointer it attached.
    ve::Node* getEditTextNode() override { return this; }
    VornTouchHandler* getEditTextHandler() override { return this; }
    // Called by DialogHelper when a touch or a close takes the keyboard away. It reports back
    // through onDetachWithIME, as that call is what moves the dialog down again and clears the
    // edit text. Tests that call onDetachWithIME themselves leave no "edit.detach" in the log.
    void detachFromKeyboard() override {
        log->push_back("edit.detach");
        DialogHelper::onDetachWithIME();
    }

private:
    FakeEditText(Log* log, Claim claim) : Probe("edit", log, claim) {}
};

// Covers 100 to 200 on both axes, so (150, 150) lies within it and (10, 10) doesn't.
const ve::Rect kDialogRect(100, 100, 100, 100);
const ve::Vec2 kOutside(10, 10);
const ve::Vec2 kInside(150, 150);

// The rest of the application beneath the dialog layer: a handler of the shared dispatcher.
void addUnder(World& w) { w.dispatcher()->addHandler(w.probe("under")); }

// Opens a dialog that claims or refuses touches by kDialogRect. A script value of 0 means that no
// script function is given.
Probe* openAt(World& w, const std::string& name, Claim claim, int type, int script = 0) {
    Probe* p = w.probeAt(name, claim, kDialogRect);
    DialogHelper::onOpen(p, type, script);
    return p;
}

// Each entry has a name, the steps to play and the full log expected. A log line reads
// name.phase#touch; "script(7,0)" is a call of script function 7 and "drop(7)" its release.
const DialogScenario kDialogScenarios[] = {
    {"TwoModalDialogsOnlyTheNewestIsAsked",
     [](World& w) {
         addUnder(w);
         // Its rectangle takes in the touch point, so it would claim the touch if it were asked.
         // Only the newer modal is, and although it declines, neither the older one nor the
         // application hears of the touch.
         Probe* older = w.probeAt("older", Claim::InRect, ve::Rect(0, 0, 480, 320));
         DialogHelper::onOpen(older, 1);
         openAt(w, "newer", Claim::InRect, 2);
         w.begin(1, kOutside);
         w.end(1, kOutside);
     },
     {"newer.began#1"}},
    {"Type3ClosedByItsScriptOffersTheTouchToPlainDialogsNewestFirst",
     [](World& w) {
         addUnder(w);
         DialogHelper::onOpen(w.probe("plain1"), 0);
         DialogHelper::onOpen(w.probe("plain2", Claim::Never), 0);
         Probe* m = openAt(w, "modal", Claim::InRect, 3, 7);
         // Stands in for a script that closes the dialog when the touch falls outside it. With the
         // modal gone the same touch goes on to the plain dialogs: plain2 is newer and asked
         // first, declines, and plain1 takes it together with its end.
         w.m_onScript = [m](int) { DialogHelper::onClose(m); };
         w.begin(1, kOutside);
         w.end(1, kOutside);
     },
     {"modal.began#1", "script(7,0)", "drop(7)", "plain2.began#1", "plain1.began#1", "plain1.ended#1"}},
    {"Type3ClosedByItsScriptUnclaimedReachesTheApplication",
     [](World& w) {
         addUnder(w);
         // Declines, so the touch passes through the whole dialog layer to the handler beneath.
         DialogHelper::onOpen(w.probe("plain", Claim::Never), 0);
         Probe* m = openAt(w, "modal", Claim::InRect, 3, 7);
         w.m_onScript = [m](int) { DialogHelper::onClose(m); };
         w.begin(1, kOutside);
     },
     {"modal.began#1", "script(7,0)", "drop(7)", "plain.began#1", "under.began#1"}},
    {"Type3ClosedByItsScriptModalBeneathSwallows",
     [](World& w) {
         addUnder(w);
         // A modal of type 1 under the closed one stops the touch even though it claims nothing,
         // so "under" stays out of the log.
         openAt(w, "beneath", Claim::Never, 1);
         Probe* m = openAt(w, "modal", Claim::InRect, 3, 7);
         w.m_onScript = [m](int) { DialogHelper::onClose(m); };
         w.begin(1, kOutside);
     },
     {"modal.began#1", "script(7,0)", "drop(7)", "beneath.began#1"}},
    {"Type3NotClosedIsOfferedTwiceThenSwallows",
     [](World& w) {
         addUnder(w);
         // No script action is set, so the dialog is still open after the call. It is asked a
         // second time, and the touch then ends with it.
         openAt(w, "modal", Claim::InRect, 3, 7);
         w.begin(1, kOutside);
     },
     {"modal.began#1", "script(7,0)", "modal.began#1"}},
    {"Type3InsideButUnclaimedSwallowsWithoutScript",
     [](World& w) {
         addUnder(w);
         // The probe declines a point that lies inside its rectangle. No script call follows, so
         // the position decides about the script and not the refusal.
         openAt(w, "modal", Claim::Never, 3, 7);
         w.begin(1, kInside);
     },
     {"modal.began#1"}},
    {"Type3WithoutScriptFunctionCallsReferenceZero",
     [](World& w) {
         addUnder(w);
         // Type 3 calls the script even when none was given, then with reference 0.
         DialogHelper::onOpen(w.probeAt("modal", Claim::InRect, kDialogRect), 3);
         w.begin(1, kOutside);
     },
     {"modal.began#1", "script(0,0)", "modal.began#1"}},
    {"ModalOpenedInsideACallbackCancelsClaimsAfterIt",
     [](World& w) {
         addUnder(w);
         Probe* p = w.probe("plain");
         // Touch 1 is claimed and still held when touch 2 opens the modal; touch 2 itself is
         // declined.
         p->claimIf = [](ve::Touch* t) { return t->getId() == 1; };
         p->onBegan = [&w](Probe*, ve::Touch* t) {
             if (t->getId() != 2) return;
             // The cancel for touch 1 comes after "opened", so it waits until this callback has
             // returned. Touch 2 was already under way and still reaches "under", while touch 3
             // meets the modal and is swallowed.
             DialogHelper::onOpen(w.probe("modal", Claim::Never), 1);
             w.note("opened");
         };
         DialogHelper::onOpen(p, 0);
         w.begin(1);
         w.begin(2);
         w.begin(3);
     },
     {"plain.began#1", "plain.began#2", "opened", "plain.cancelled#1(null)", "under.began#2", "modal.began#3"}},
    {"DisableDispatchCancelsClaimsAndLetsTouchesThrough",
     [](World& w) {
         addUnder(w);
         DialogHelper::onOpen(w.probe("plain"), 0);
         w.begin(1);
         // Cancels the held claim at once. The move and end of touch 1 then go unheard, touch 2
         // passes to the application, and touch 3 is offered to the dialog again after
         // enableDispatch.
         DialogHelper::disableDispatch();
         w.move(1);
         w.end(1);
         w.begin(2);
         w.end(2);
         DialogHelper::enableDispatch();
         w.begin(3);
     },
     {"plain.began#1", "plain.cancelled#1(null)", "under.began#2", "under.ended#2", "plain.began#3"}},
    {"DisableDispatchInsideACallbackCancelsAfterIt",
     [](World& w) {
         Probe* p = w.probe("plain");
         p->onMoved = [&w](Probe*, ve::Touch*) {
             // Switching off in the middle of a callback puts the cancel off until that callback
             // is done, hence "disabled" before "cancelled".
             DialogHelper::disableDispatch();
             w.note("disabled");
         };
         DialogHelper::onOpen(p, 0);
         w.begin(1);
         w.move(1);
     },
     {"plain.began#1", "plain.moved#1", "disabled", "plain.cancelled#1(null)"}},
    {"LastDialogClosingItselfInsideItsCallback",
     [](World& w) {
         addUnder(w);
         Probe* m = openAt(w, "modal", Claim::Never, 1);
         // The touch that closed the modal is still swallowed, though no dialog is left: "under"
         // first hears of touch 2. The delegate is already gone when begin returns.
         m->onBegan = [](Probe* self, ve::Touch*) { DialogHelper::onClose(self); };
         w.begin(1);
         EXPECT_EQ(DialogHelper::getDelegate(), nullptr);
         w.end(1);
         w.begin(2);
     },
     {"modal.began#1", "under.began#2"}},
    {"DialogClosingItselfInItsTouchEndedFindsNoClaimToCancel",
     [](World& w) {
         Probe* p = w.probe("plain");
         // The claim is given up before the ended callback runs, so closing in it produces no
         // cancel for a touch that has just ended.
         p->onEnded = [](Probe* self, ve::Touch*) { DialogHelper::onClose(self); };
         DialogHelper::onOpen(p, 0);
         w.begin(1);
         w.end(1);
     },
     {"plain.began#1", "plain.ended#1"}},
    {"ClosingADialogCancelsOnlyItsClaims",
     [](World& w) {
         Probe* a = w.probe("a");
         a->claimIf = [](ve::Touch* t) { return t->getId() == 1; };
         DialogHelper::onOpen(a, 0);
         Probe* b = w.probe("b");
         DialogHelper::onOpen(b, 0);
         w.begin(1);  // b takes it
         // Changed after b has taken touch 1, to send touch 2 past it. Closing a then logs
         // nothing, as it holds no claim, and closing b cancels touch 1 only.
         b->claimIf = [](ve::Touch*) { return false; };
         w.begin(2);  // goes on to a, which declines: the app takes it
         DialogHelper::onClose(a);
         DialogHelper::onClose(b);
     },
     {"b.began#1", "b.began#2", "a.began#2", "app.began#2", "b.cancelled#1(null)"}},
    {"EditTextClaimKeepsTheKeyboardDialogClaimDetachesIt",
     [](World& w) {
         Probe* dialog = w.probe("dialog");
         FakeEditText* e = FakeEditText::make(&w.m_log, Claim::Always);
         // The field is asked before its dialog. Touch 1 is claimed by the field and the keyboard
         // stays; touch 2 goes on to the dialog, whose claim detaches it.
         e->claimIf = [](ve::Touch* t) { return t->getId() == 1; };
         dialog->addChild(e);
         DialogHelper::onOpen(dialog, 0);
         DialogHelper::onAttachWithIME(e);
         w.begin(1);
         w.end(1);
         EXPECT_EQ(DialogHelper::getEditText(), e);
         w.begin(2);
         EXPECT_EQ(DialogHelper::getEditText(), nullptr);
     },
     {"edit.began#1", "edit.ended#1", "edit.began#2", "dialog.began#2", "edit.detach"}},
    {"TouchNobodyInTheDialogLayerClaimsKeepsTheKeyboard",
     [](World& w) {
         addUnder(w);
         // A plain dialog that declines lets the touch through, and a touch the dialog layer
         // doesn't keep leaves the keyboard attached.
         Probe* dialog = w.probe("dialog", Claim::Never);
         FakeEditText* e = FakeEditText::make(&w.m_log, Claim::Never);
         dialog->addChild(e);
         DialogHelper::onOpen(dialog, 0);
         DialogHelper::onAttachWithIME(e);
         w.begin(1);
         EXPECT_EQ(DialogHelper::getEditText(), e);
     },
     {"edit.began#1", "dialog.began#1", "under.began#1"}},
    {"TouchSwallowedByAModalDialogDetachesTheKeyboard",
     [](World& w) {
         Probe* dialog = w.probe("dialog", Claim::Never);
         FakeEditText* e = FakeEditText::make(&w.m_log, Claim::Never);
         dialog->addChild(e);
         // Opened as type 1, unlike in the scenario before. Nobody claims the touch here either,
         // but the modal swallows it, and that is enough to detach the keyboard.
         DialogHelper::onOpen(dialog, 1);
         DialogHelper::onAttachWithIME(e);
         w.begin(1);
     },
     {"edit.began#1", "dialog.began#1", "edit.detach"}},
    {"ClosingTheMovedDialogDetachesTheKeyboard",
     [](World& w) {
         Probe* dialog = w.probe("dialog");
         FakeEditText* e = FakeEditText::make(&w.m_log, Claim::Never);
         dialog->addChild(e);
         DialogHelper::onOpen(dialog, 0);
         DialogHelper::onAttachWithIME(e);
         // Makes sure that attaching moved the dialog at all; otherwise the check for 0 after the
         // close would prove nothing.
         EXPECT_GT(dialog->getPosition().y, 0);
         DialogHelper::onClose(dialog);
         EXPECT_EQ(dialog->getPosition().y, 0);
         EXPECT_EQ(DialogHelper::getRootOfEditText(), nullptr);
     },
     {"edit.detach"}},
};

class DialogTable : public World, public ::testing::WithParamInterface<DialogScenario> {};

TEST_P(DialogTable, Scenario) {
    // The scenario runs on this fixture, so its probes write to the m_log compared below.
    GetParam().run(*this);
    EXPECT_EQ(m_log, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, DialogTable, ::testing::ValuesIn(kDialogScenarios),
                         [](const ::testing::TestParamInfo<DialogScenario>& info) {
                             // googletest makes the test name from this, so the names in the table
                             // must be unique and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// --- keyboard avoidance ---

struct AvoidCase {
    const char* name;
    int displayMode;
    float worldY;
    float fieldHeight;
    // The base less the field's world y, counted twice in scaled mode, and not below 0. A height
    // of 40 gives a base of 0.75 * 620 = 465; at world y 100 that leaves 265 scaled and 365
    // unscaled. At 300 scaled it would be 465 - 600 = -135, so the dialog stays put.
    float expectedDelta;
    // Lets googletest print the case by name in failure messages and not as raw bytes.
    friend void PrintTo(const AvoidCase& c, std::ostream* os) { *os << c.name; }
};

// The view is 640 pixels high: base = 0.75 * (640 - height / 2).
const AvoidCase kAvoidCases[] = {
    {"ScaledModeAtTheBottom", ve::kDisplayModeScaled, 0, 40, 465},
    {"ScaledModeCountsWorldYTwice", ve::kDisplayModeScaled, 100, 40, 265},
    {"UnscaledModeCountsWorldYOnce", ve::kDisplayModeOnlyHD, 100, 40, 365},
    {"HighOnTheScreenDoesNotMove", ve::kDisplayModeScaled, 300, 40, 0},
    {"HighInUnscaledModeDoesNotMove", ve::kDisplayModeOnlyHD, 630, 20, 0},
};

class KeyboardAvoidance : public World, public ::testing::WithParamInterface<AvoidCase> {};

TEST_P(KeyboardAvoidance, MovesTheDialogUpAndBack) {
    const AvoidCase& c = GetParam();
    // Set before the attach, because the mode decides how the world y is counted.
    ve::Director::getInstance()->setDisplayMode(c.displayMode);
    Probe* dialog = probe("dialog");
    // An x other than 0 shows that only y is changed. With y at 0 the field's own y is its world
    // y.
    dialog->setPosition(30, 0);
    ve::Node* panel = ve::Node::create();  // an ordinary node between dialog and field
    dialog->addChild(panel);
    FakeEditText* e = FakeEditText::make(&m_log, Claim::Never);
    e->setContentSize(ve::Size(200, c.fieldHeight));
    e->setPosition(0, c.worldY);
    panel->addChild(e);
    DialogHelper::onOpen(dialog, 0);

    DialogHelper::onAttachWithIME(e);
    EXPECT_FLOAT_EQ(DialogHelper::getYDelta(), c.expectedDelta);
    // The dialog started at y 0, so its position now equals the delta.
    EXPECT_FLOAT_EQ(dialog->getPosition().y, c.expectedDelta);
    EXPECT_EQ(dialog->getPosition().x, 30);
    EXPECT_EQ(DialogHelper::getRootOfEditText(), dialog);
    DialogHelper::onDetachWithIME();
    // Detaching has to restore the exact starting point and forget both the field and its dialog.
    EXPECT_EQ(dialog->getPosition(), ve::Vec2(30, 0));
    EXPECT_EQ(DialogHelper::getRootOfEditText(), nullptr);
    EXPECT_EQ(DialogHelper::getEditText(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, KeyboardAvoidance, ::testing::ValuesIn(kAvoidCases),
                         [](const ::testing::TestParamInfo<AvoidCase>& info) { return std::string(info.param.name); });

class Dialogs : public World {};

TEST_F(Dialogs, NestedDialogsMoveOnlyTheModalOneAndBackBySameAmount) {
    Probe* outer = probe("outer");
    Probe* inner = probe("inner");
    FakeEditText* e = FakeEditText::make(&m_log, Claim::Never);
    e->setContentSize(ve::Size(100, 40));
    inner->setPosition(0, 50);
    outer->addChild(inner);
    inner->addChild(e);
    DialogHelper::onOpen(outer, 0);
    // Both dialogs are ancestors of the field. The inner one is the root chosen, and the outer
    // must stay where it is, or the field would be moved twice.
    DialogHelper::onOpen(inner, 1);

    DialogHelper::onAttachWithIME(e);
    EXPECT_EQ(DialogHelper::getRootOfEditText(), inner);
    // The delta is 465 - 50 = 415, which added to the starting y of 50 gives 465.
    EXPECT_FLOAT_EQ(inner->getPosition().y, 50 + 465 - 50);  // world y 50, display mode 2
    EXPECT_EQ(outer->getPosition().y, 0);
    DialogHelper::onDetachWithIME();
    EXPECT_EQ(inner->getPosition().y, 50);
    EXPECT_EQ(outer->getPosition().y, 0);
}

TEST_F(Dialogs, AttachOutsideEveryDialogChangesNothing) {
    Probe* dialog = probe("dialog");
    DialogHelper::onOpen(dialog, 0);
    FakeEditText* e = FakeEditText::make(&m_log, Claim::Never);
    ve::Node* elsewhere = ve::Node::create();
    elsewhere->addChild(e);
    DialogHelper::onAttachWithIME(e);
    // The field has no open dialog above it, so it isn't even remembered, and the detach below has
    // nothing to move back.
    EXPECT_EQ(DialogHelper::getEditText(), nullptr);
    EXPECT_EQ(dialog->getPosition().y, 0);
    DialogHelper::onDetachWithIME();
    EXPECT_EQ(dialog->getPosition().y, 0);
}

TEST_F(Dialogs, SecondAttachUndoesTheFirstMove) {
    Probe* dialog = probe("dialog");
    FakeEditText* a = FakeEditText::make(&m_log, Claim::Never);
    FakeEditText* b = FakeEditText::make(&m_log, Claim::Never);
    b->setPosition(0, 100);
    dialog->addChild(a);
    dialog->addChild(b);
    DialogHelper::onOpen(dialog, 0);
    DialogHelper::onAttachWithIME(a);
    DialogHelper::onAttachWithIME(b);  // no detach in between
    // These fields have no height, so the base is 640 * 0.75 = 480, and b at 100 gives 380. That
    // holds only if the move of 480 made for a is taken back first: otherwise b would be measured
    // at 580 and the dialog would stay at 480.
    EXPECT_FLOAT_EQ(dialog->getPosition().y, 640 * 0.75f - 100);
    DialogHelper::onDetachWithIME();
    EXPECT_EQ(dialog->getPosition().y, 0);
}

TEST_F(Dialogs, CleanUpForgetsEverythingWithoutMovingBack) {
    Probe* dialog = probe("dialog");
    FakeEditText* e = FakeEditText::make(&m_log, Claim::Never);
    dialog->addChild(e);
    DialogHelper::onOpen(dialog, 0);
    DialogHelper::onOpen(probe("modal"), 1);
    DialogHelper::onAttachWithIME(e);
    ASSERT_NE(DialogHelper::getDelegate(), nullptr);
    // Drops the lists, the delegate and the edit text without telling the field: the empty log at
    // the end shows that neither a detach nor a cancel was sent.
    DialogHelper::cleanUp();
    EXPECT_EQ(DialogHelper::getDelegate(), nullptr);
    EXPECT_TRUE(DialogHelper::getNormalDialogs().empty());
    EXPECT_TRUE(DialogHelper::getSpecialDialogs().empty());
    EXPECT_EQ(DialogHelper::getRootOfEditText(), nullptr);
    EXPECT_GT(dialog->getPosition().y, 0) << "left where it is";
    // The reference DialogHelper held while the dialog was listed has been given back.
    EXPECT_EQ(dialog->referenceCount(), 1u) << "only the autorelease pool's";
    EXPECT_TRUE(m_log.empty());
}

TEST_F(Dialogs, DelegateLivesWhileADialogIsListed) {
    ve::TouchDispatcher* engine = ve::TouchDispatcher::getInstance();
    Probe* a = probe("a");
    Probe* b = probe("b");
    DialogHelper::onClose(a);  // none open: nothing
    EXPECT_EQ(DialogHelper::getDelegate(), nullptr);
    DialogHelper::onOpen(ve::Node::create(), 0);  // not a handler: ignored
    EXPECT_EQ(DialogHelper::getDelegate(), nullptr);

    DialogHelper::onOpen(a, 0);
    DummyDelegate* d = DialogHelper::getDelegate();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(engine->hasDelegate(d));
    // Opening the same dialog again adds a second entry, so it takes two closes to remove it.
    DialogHelper::onOpen(a, 0);  // listed twice
    DialogHelper::onOpen(b, 2);
    // Closing a dialog that was never opened must leave both lists as they are. Type 0 goes to the
    // normal list and type 2 to the special one, which gives the sizes 2 and 1.
    DialogHelper::onClose(probe("stranger"));
    EXPECT_EQ(DialogHelper::getNormalDialogs().size(), 2u);
    EXPECT_EQ(DialogHelper::getSpecialDialogs().size(), 1u);
    DialogHelper::onClose(b);
    DialogHelper::onClose(a);
    EXPECT_EQ(DialogHelper::getDelegate(), d) << "one occurrence per close";
    DialogHelper::onClose(a);
    // The delegate goes with the last entry, and the engine's dispatcher must no longer know it.
    EXPECT_EQ(DialogHelper::getDelegate(), nullptr);
    EXPECT_FALSE(engine->hasDelegate(d));
}

TEST_F(Dialogs, ScriptFunctionsAreDroppedWhenTheirDialogGoes) {
    Probe* a = probe("a");
    Probe* b = probe("b");
    // Functions 5 and 6 are dropped during onOpen, since no entry will hold them. 7 stays until
    // its dialog closes, and 8 until cleanUp.
    DialogHelper::onOpen(ve::Node::create(), 3, 5);  // not a handler: nothing keeps it
    DialogHelper::onOpen(a, 0, 6);                   // plain dialogs keep no function
    DialogHelper::onOpen(a, 3, 7);
    DialogHelper::onOpen(b, 3, 8);
    DialogHelper::onOpen(b, 3);  // none: nothing to drop later
    note("opened");
    DialogHelper::onClose(a);
    note("closed a");
    DialogHelper::cleanUp();
    EXPECT_EQ(m_log, (Log{"drop(5)", "drop(6)", "opened", "drop(7)", "closed a", "drop(8)"}));
}

TEST_F(Dialogs, DelegatePriorityAgainstTheSharedDispatcher) {
    dispatcher()->addHandler(probe("under"));
    DialogHelper::onOpen(probe("dialog"), 0);
    begin(1);  // equal priorities: the dialog layer registered later is asked first
    // Takes effect on the delegate already registered. A lower number is asked earlier: at 5 the
    // shared dispatcher comes first and takes touch 2, at INT_MIN the dialog layer is first again.
    DialogHelper::setDelegatePriority(5);
    begin(2);
    DialogHelper::setDelegatePriority(INT_MIN);
    begin(3);
    EXPECT_EQ(DialogHelper::getDelegatePriority(), INT_MIN);
    EXPECT_EQ(m_log, (Log{"dialog.began#1", "under.began#2", "dialog.began#3"}));
}

TEST_F(Dialogs, DispatchSwitchesWithoutDialogsOnlyChangeTheFlag) {
    // No dialog is open and so there is no delegate yet, but the setting is kept for the one
    // opened next. That is why touch 1 reaches the application past a modal dialog.
    DialogHelper::disableDispatch();
    EXPECT_FALSE(DialogHelper::isDispatchEnabled());
    DialogHelper::onOpen(probe("dialog"), 1);
    begin(1);
    DialogHelper::enableDispatch();
    begin(2);
    EXPECT_EQ(m_log, (Log{"app.began#1", "dialog.began#2"}));
}

}  // namespace
