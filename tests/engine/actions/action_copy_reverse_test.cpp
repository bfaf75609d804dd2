/*
 * Checks what copy() and reverse() return, both by looking at the new action's type and settings
 * and by running it on a fresh node. Copies must be separate objects that carry over changed
 * settings, such as a sequence's stretched duration. Reversed actions are made from ones that were
 * never started, so their expected values follow from the given parameters alone. Actions that
 * lead to a fixed value have no known start to return to, and their reverse is a plain copy.
 */
#include <functional>
#include <typeinfo>

#include "engine/actions/action_ease.h"
#include "tests/engine/actions/action_test_support.h"

using namespace actions_test;
using ve::Node;
using ve::Vec2;

class CopyReverse : public ActionTest {};

TEST_F(CopyReverse, CopiesAreIndependent) {
    auto* move = ve::MoveTo::create(1, Vec2(100, 0));
    auto* copy = move->copy();
    ASSERT_NE(copy, move);
    copy->setEndPosition(Vec2(0, 100));
    EXPECT_EQ(move->getEndPosition(), Vec2(100, 0));

    auto* scale = ve::ScaleTo::create(1, 2, 3);
    auto* scaleCopy = scale->copy();
    // Changing one axis of the copy tests both directions: the original keeps its x of 2, and the
    // copy still has the y of 3 it was copied with.
    scaleCopy->setEndScaleX(5);
    EXPECT_FLOAT_EQ(scale->getEndScaleX(), 2);
    EXPECT_FLOAT_EQ(scaleCopy->getEndScaleY(), 3);

    auto* show = ve::Show::create();
    show->setDisabled(true);
    EXPECT_TRUE(show->copy()->isDisabled());

    // A copied sequence has members of its own and runs beside the original.
    auto* seq = ve::Sequence::create(ve::MoveTo::create(1, Vec2(100, 0)), ve::ScaleTo::create(1, 2));
    // Stretches the members from 1 s to 2 s each. The copy must take this over too, as its
    // members' own durations add up to just 2 s.
    seq->setDuration(4);
    auto* seqCopy = seq->copy();
    EXPECT_FLOAT_EQ(seqCopy->getDuration(), 4);
    EXPECT_NE(seqCopy->getFirst(), seq->getFirst());
    EXPECT_NE(seqCopy->getSecond(), seq->getSecond());
    Node* a = Node::create();
    Node* b = Node::create();
    // Different starts show that each sequence keeps its own state: after 1 s both moves are half
    // done, at 50 on the way from 0 and at 75 on the way from 50.
    b->setPosition(50, 0);
    run(seq, a);
    run(seqCopy, b);
    frame(1);
    EXPECT_FLOAT_EQ(a->getPosition().x, 50);
    EXPECT_FLOAT_EQ(b->getPosition().x, 75);
}

TEST_F(CopyReverse, CopiesKeepTheirKind) {
    const std::function<ve::Action*()> makers[] = {
        [] { return ve::DelayTime::create(1); },
        [] { return ve::MoveBy::create(1, Vec2(1, 2)); },
        [] { return ve::SkewTo::create(1, 1, 2); },
        [] { return ve::RotateTo::create(1, 40); },
        [] { return ve::FadeTo::create(1, 9); },
        [] { return ve::Blink::create(1, 3); },
        [] { return ve::Hide::create(); },
        [] { return ve::Spawn::create(ve::DelayTime::create(1), ve::Hide::create()); },
        [] { return ve::EaseIn::create(ve::MoveBy::create(1, Vec2(1, 1)), 2); },
        [] { return ve::EaseOut::create(ve::MoveBy::create(1, Vec2(1, 1)), 2); },
        [] { return ve::RepeatForever::create(ve::DelayTime::create(1)); },
    };
    for (const auto& make : makers) {
        ve::Action* a = make();
        ve::Action* c = a->copy();
        SCOPED_TRACE(typeid(*a).name());
        EXPECT_NE(c, a);
        // Compares the dynamic types, so a class that merely inherits its parent's copy() is
        // caught here.
        EXPECT_TRUE(typeid(*c) == typeid(*a));
        if (auto* f = dynamic_cast<ve::FiniteTimeAction*>(a)) {
            EXPECT_FLOAT_EQ(static_cast<ve::FiniteTimeAction*>(c)->getDuration(), f->getDuration());
        }
    }
}

TEST_F(CopyReverse, ReversePlaysBackwards) {
    struct Case {
        const char* name;
        std::function<ve::FiniteTimeAction*()> make;
        float at;
        Vec2 wantPosition;
        float wantScale;
    };
    // Nodes start at (0, 0) with scale 1; the reverse runs alone from there.
    const Case cases[] = {
        {"move by goes the other way", [] { return ve::MoveBy::create(1, Vec2(10, -20)); }, 1, Vec2(-10, 20), 1},
        {"sequence swaps and reverses its members",
         [] { return ve::Sequence::create(ve::MoveBy::create(1, Vec2(100, 0)), ve::MoveBy::create(3, Vec2(0, 40))); },
         3, Vec2(0, -40), 1},
        {"sequence, later",
         [] { return ve::Sequence::create(ve::MoveBy::create(1, Vec2(100, 0)), ve::MoveBy::create(3, Vec2(0, 40))); },
         3.5f, Vec2(-50, -40), 1},
        {"spawn: the padded member comes last",
         [] { return ve::Spawn::create(ve::MoveBy::create(1, Vec2(100, 0)), ve::ScaleTo::create(0.5f, 2)); }, 0.25f,
         Vec2(-25, 0), 1},
        {"spawn, second half",
         [] { return ve::Spawn::create(ve::MoveBy::create(1, Vec2(100, 0)), ve::ScaleTo::create(0.5f, 2)); }, 0.75f,
         Vec2(-75, 0), 1.5f},
        {"move to: a copy", [] { return ve::MoveTo::create(1, Vec2(30, 30)); }, 1, Vec2(30, 30), 1},
        {"scale to: a copy", [] { return ve::ScaleTo::create(1, 4); }, 0.5f, Vec2(0, 0), 2.5f},
        {"ease in: an ease out of the reversed action",
         [] { return ve::EaseIn::create(ve::MoveBy::create(1, Vec2(100, 0)), 2); }, 0.25f, Vec2(-50, 0), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Node* n = Node::create();
        ve::FiniteTimeAction* reversed = c.make()->reverse();
        ASSERT_NE(reversed, nullptr);
        run(reversed, n);
        // One frame covers the whole time, so a sequence may have to finish its first member and
        // enter the second within this step.
        frame(c.at);
        EXPECT_NEAR(n->getPosition().x, c.wantPosition.x, 1e-3);
        EXPECT_NEAR(n->getPosition().y, c.wantPosition.y, 1e-3);
        EXPECT_NEAR(n->getScaleX(), c.wantScale, 1e-5);
    }
}

TEST_F(CopyReverse, ReverseKinds) {
    EXPECT_NE(dynamic_cast<ve::Hide*>(ve::Show::create()->reverse()), nullptr);
    EXPECT_NE(dynamic_cast<ve::Show*>(ve::Hide::create()->reverse()), nullptr);
    auto* easeIn = ve::EaseIn::create(ve::MoveBy::create(1, Vec2(1, 0)), 3);
    auto* easeOut = dynamic_cast<ve::EaseOut*>(easeIn->reverse());
    ASSERT_NE(easeOut, nullptr);
    // The rate is handed on unchanged and not inverted: the ease out applies 1/rate itself.
    EXPECT_FLOAT_EQ(easeOut->getRate(), 3);
    EXPECT_NE(dynamic_cast<ve::EaseIn*>(easeOut->reverse()), nullptr);
    auto* forever = ve::RepeatForever::create(ve::MoveBy::create(1, Vec2(1, 0)));
    // The loop stays a loop; what it repeats is reversed.
    auto* back = dynamic_cast<ve::MoveBy*>(forever->reverse()->getInnerAction());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getDelta(), Vec2(-1, 0));
    auto* seq = ve::Sequence::create(ve::DelayTime::create(1), ve::MoveTo::create(1, Vec2(1, 1)));
    // The members last 2 s together, so a reverse built from them alone would report 2 instead of
    // 4.
    seq->setDuration(4);
    EXPECT_FLOAT_EQ(seq->reverse()->getDuration(), 4);
}
