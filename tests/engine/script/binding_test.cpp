/*
 * Registers small C++ classes with a Lua state, runs script chunks against them and compares the
 * results as text. The fixture opens each class after its base, and the tests then make objects
 * from either side and check that the other sees the same one. A script value holds a reference of
 * its own, so several tests drain the autorelease pool or force a garbage collection to find out
 * who keeps an object alive. Others change a class after objects of it exist, because method
 * lookup must follow such changes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/autorelease_pool.h"
#include "engine/nodes/node.h"
#include "engine/nodes/scene.h"
#include "engine/script/binding.h"
#include "lua_fixture.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;
using ve::Node;
using vorn::test::LuaTest;

namespace {

// The main bound class. Its statics take and return plain numbers, a colour and a rectangle by
// value, and getLabel() is a method that plain nodes lack, which makes it useful for telling the
// two apart.
struct Probe : Node {
    static Probe* create() {
        auto* p = new Probe();
        // The object comes back autoreleased, so C++ code that needs it beyond the next drain has
        // to retain it, while a script value brings its own reference.
        return ve::autoreleasedIfInit(p, p->init());
    }
    static int sum(int a, int b) { return a + b; }
    static ve::Color3B reversed(ve::Color3B c) { return ve::Color3B(c.b, c.g, c.r); }
    static ve::Rect grown(ve::Rect r) {
        // Moves the origin by one and adds two to the size, so the rectangle grows by one on each
        // side: (1, 2, 3, 4) becomes (0, 1, 5, 6).
        return ve::Rect(r.origin.x - 1, r.origin.y - 1, r.size.width + 2, r.size.height + 2);
    }
    const std::string& getLabel() const { return m_label; }
    std::string m_label = "probe";
};

// Not bound: comes out as its nearest bound base.
struct PlainScene : ve::Scene {
    static PlainScene* create() {
        auto* s = new PlainScene();
        return ve::autoreleasedIfInit(s, s->init());
    }
};

// A second part of an object, like a node's touch-handler part.
struct Touchable {
    virtual ~Touchable() = default;
    virtual int touches() const { return m_touches; }
    int m_touches = 3;
};

// Node comes first and Touchable second, so the two parts lie at different addresses in one
// object. Going from one to the other needs a real cast; reusing the pointer as it stands would
// read the wrong memory.
struct TouchProbe : Node, Touchable {
    static TouchProbe* create() {
        auto* p = new TouchProbe();
        return ve::autoreleasedIfInit(p, p->init());
    }
};

// Two levels below Node, and one below the class with a part.
struct DeepProbe : Probe {
    static DeepProbe* create() {
        auto* p = new DeepProbe();
        return ve::autoreleasedIfInit(p, p->init());
    }
};

struct TouchLeaf : TouchProbe {
    static TouchLeaf* create() {
        auto* p = new TouchLeaf();
        return ve::autoreleasedIfInit(p, p->init());
    }
};

// Asks for the part and not the node, so a script passing a TouchProbe makes the binding convert
// it on the way in.
int countTouches(Touchable* t) { return t->touches(); }

// A raw Lua function returns the number of results it left on the stack. This one is registered as
// a field, so reading the field runs it.
int fortyTwo(lua_State* L) {
    lua_pushnumber(L, 42);
    return 1;
}

int nodeTagPlusOne(lua_State* L) {
    // Argument 1 is the object the method was called on. checkObject() raises a script error for
    // anything that is not a Node, so getTag() is not reached then.
    lua_pushnumber(L, ve::lua::checkObject<Node>(L, 1)->getTag() + 1);
    return 1;
}

int unbalancedMethod(lua_State* L) {
    lua_pushnumber(L, 1);
    lua_pushnumber(L, 2);
    // Lua takes the top value as the result and drops the one below, so a script would notice
    // nothing; it takes the stack check to find this.
    return 1;  // one value too many left on the stack
}

class BindingTest : public LuaTest {
protected:
    void SetUp() override {
        LuaTest::SetUp();
        using ve::lua::Class;
        // Typed functions are given as template arguments and get their arguments checked and
        // converted, while a raw Lua function is passed as an ordinary argument and handles the
        // stack itself.
        Class<Probe, Node>(L, "Probe")
            .staticFunction<&Probe::create>("create")
            .staticFunction<&Probe::sum>("sum")
            .staticFunction<&Probe::reversed>("reversed")
            .staticFunction<&Probe::grown>("grown")
            .method<&Probe::getLabel>("getLabel")
            .method("unbalanced", unbalancedMethod);
        // Opened without a base, so its methods are not found through Node's chain; a TouchProbe
        // reaches them through the part declared below.
        Class<Touchable>(L, "Touchable").method<&Touchable::touches>("touches").staticFunction<&countTouches>("count");
        Class<TouchProbe, Node>(L, "TouchProbe")
            .staticFunction<&TouchProbe::create>("create")
            .method<&Touchable::touches>("touchCount")  // declared in a base outside the bound chain
            .part<Touchable>("__Touchable__");
        // Opened after their bases are complete; the tests add to the bases later.
        Class<DeepProbe, Probe>(L, "DeepProbe").staticFunction<&DeepProbe::create>("create");
        Class<TouchLeaf, TouchProbe>(L, "TouchLeaf").staticFunction<&TouchLeaf::create>("create");
    }

    template <class T>
    void setGlobal(const char* name, T* object) {
        // T may be a base class of the real object, which lets a test push one object under
        // several static types. lua_setglobal() pops the value again, so the stack ends as it
        // began.
        ve::lua::pushObject(L, object);
        lua_setglobal(L, name);
    }
};

TEST_F(BindingTest, SameObjectIsAlwaysTheSameValue) {
    Node* n = Node::create();
    setGlobal("a", n);
    setGlobal("b", n);
    EXPECT_EQ(eval("rawequal(a, b)"), "true");
    // A table key is compared by raw identity, so this works only if both globals are the very
    // same value; an equality metamethod would not be enough.
    run("seen = {} seen[a] = 'yes'");
    EXPECT_EQ(eval("seen[b]"), "yes");

    run("parent = Node:create() child = Node:create() parent:addChild(child)");
    EXPECT_EQ(eval("parent:getChildren()[1] == child"), "true");
    EXPECT_EQ(eval("child:getParent() == parent"), "true");
    EXPECT_EQ(eval("parent:getChildByTag(-1) == child"), "true");

    // Once the value is collected the object gets a fresh one that works the same.
    run("a, b, seen = nil, nil, nil collectgarbage() collectgarbage()");
    // n is still valid: it was autoreleased when created and the pool has not been drained in this
    // test.
    setGlobal("again", n);
    EXPECT_EQ(eval("again:getTag()"), "-1");
}

TEST_F(BindingTest, ValueHoldsOneReferenceAndGivesItBackWhenCollected) {
    Node* n = Node::create();
    // Retaining and then draining leaves just the test's own reference, which gives a known count
    // of 1 to measure from.
    n->retain();
    ve::AutoreleasePool::current().drain();
    ASSERT_EQ(n->referenceCount(), 1u);
    setGlobal("held", n);
    EXPECT_EQ(n->referenceCount(), 2u);
    setGlobal("again", n);
    EXPECT_EQ(n->referenceCount(), 2u) << "one value, one reference";
    // The first collection runs the finalizer, which gives the reference back; the second clears
    // away the value itself.
    run("held, again = nil, nil collectgarbage() collectgarbage()");
    EXPECT_EQ(n->referenceCount(), 1u);
    n->release();

    // An object made by a script lives as long as the script holds it, past the frame's pool.
    run("kept = Node:create() kept:setTag(5)");
    // The drain drops the reference left from creation, so the tag read next can come only from a
    // node held by the script's value.
    ve::AutoreleasePool::current().drain();
    EXPECT_EQ(eval("kept:getTag()"), "5");
}

TEST_F(BindingTest, WrongArgumentsRaiseErrorsNamingFunctionAndArgument) {
    // A chunk that must fail and the part of the error that must appear, naming the function by
    // the class that declares it.
    struct Case {
        const char* chunk;
        const char* message;
    };
    const Case cases[] = {
        {"Node:create():addChild('x')", "bad argument #1 to 'Node.addChild' (Node expected, got string)"},
        {"Node.setPosition({}, 1, 2)", "bad argument #1 to 'Node.setPosition' (Node expected, got table)"},
        {"Node:create():setPosition('a', 1)", "bad argument #1 to 'Node.setPosition' (number expected, got string)"},
        {"Node:create():setPosition(1)", "bad argument #2 to 'Node.setPosition' (number expected, got no value)"},
        {"Node:create():runAction(Node:create())", "bad argument #1 to 'Node.runAction' (Action expected, got Node)"},
        {"Node:create():setVisible(1)", "bad argument #1 to 'Node.setVisible' (boolean expected, got number)"},
        {"Node:create():setAnchorPoint(0.5)",
         "bad argument #1 to 'Node.setAnchorPoint' (point table expected, got number)"},
        {"Director:getInstance():runWithScene(Node:create())",
         "bad argument #1 to 'Director.runWithScene' (Scene expected, got Node)"},
        {"Node:create():scheduleUpdate(42)",
         "bad argument #1 to 'Node.scheduleUpdate' (function expected, got number)"},
        {"Probe.getLabel(Node:create())", "bad argument #1 to 'Probe.getLabel' (Probe expected, got Node)"},
        {"Touchable.count(Node:create())", "bad argument #1 to 'Touchable.count' (Touchable expected, got Node)"},
        {"Probe.sum(1)", "bad argument #2 to 'Probe.sum' (number expected, got no value)"},
        // Lua's own numbering: only a call written as a method leaves its object uncounted.
        {"Node.addChild(Node:create(), 'x')", "bad argument #2 to 'Node.addChild' (Node expected, got string)"},
        {"local t = {addChild = Node.addChild}; t:addChild(Node:create())",
         "calling 'Node.addChild' on bad self (Node expected, got table)"},
    };
    // Looks for a part of the text because the error begins with the script position, which the
    // last check covers on its own.
    for (const Case& c : cases) EXPECT_THAT(errorOf(c.chunk), HasSubstr(c.message)) << c.chunk;
    EXPECT_THAT(errorOf("Node:create():setPosition('a', 1)"), StartsWith("eval:1:")) << "the script's position";
}

TEST_F(BindingTest, StaticFunctionsWorkWithDotAndColon) {
    EXPECT_EQ(eval("Probe.sum(2, 3)"), "5");
    // The colon passes the Probe table as a hidden first argument. The binding has to skip it, or
    // sum would receive a table where it expects 2.
    EXPECT_EQ(eval("Probe:sum(2, 3)"), "5");
    EXPECT_EQ(eval("Director.getInstance() == Director:sharedDirector()"), "true");
    // An inherited factory called on the subclass table skips that table too.
    EXPECT_THAT(eval("tostring(Probe:create())"), StartsWith("Probe:"));
    EXPECT_THAT(eval("tostring(Scene:create())"), StartsWith("Scene:"));
    EXPECT_THAT(eval("tostring(Node.create())"), StartsWith("Node:"));
}

TEST_F(BindingTest, ObjectsComeOutAsTheirMostDerivedBoundClass) {
    Probe* p = Probe::create();
    // Pushed as a Node pointer, yet getLabel() is found: the class is chosen by what the object is
    // and not by the type of the pointer.
    setGlobal<Node>("asNode", p);
    EXPECT_EQ(eval("asNode:getLabel()"), "probe");
    setGlobal<ve::Ref>("asRef", p);
    // The value is looked up by object, so a third pointer type still gives the one made before.
    EXPECT_EQ(eval("rawequal(asNode, asRef)"), "true");

    setGlobal<Node>("plain", PlainScene::create());
    EXPECT_THAT(eval("tostring(plain)"), StartsWith("Scene:"));
    // Methods come through the base chain, as do statics.
    EXPECT_EQ(eval("Probe:create():getTag()"), "-1");
    // Compares the functions themselves: the subclass hands out the base's function and not a
    // wrapper of its own.
    EXPECT_EQ(eval("Probe.setTag == Node.setTag"), "true");
}

TEST_F(BindingTest, PartsOfOneObjectCastToEachOther) {
    run("p = TouchProbe:create() p:setTag(9) h = p.__Touchable__");
    EXPECT_EQ(eval("h:touches()"), "3");
    // Reading the field twice must give one value, so scripts can compare parts or use them as
    // table keys.
    EXPECT_EQ(eval("rawequal(h, p.__Touchable__)"), "true");
    EXPECT_EQ(eval("rawequal(h, p)"), "false") << "the part is a value of its own class";
    EXPECT_EQ(eval("Touchable.count(p)"), "3") << "the node is accepted where its part is expected";
    EXPECT_EQ(eval("Node.getTag(h)"), "9") << "and the part where the node is expected";
    EXPECT_EQ(eval("p.__NoSuchField__"), "nil");
    EXPECT_EQ(eval("p:touchCount()"), "3");
    // Works backwards from the part: h is turned into the TouchProbe it belongs to before the
    // method runs.
    EXPECT_EQ(eval("TouchProbe.touchCount(h)"), "3");
    EXPECT_THAT(errorOf("TouchProbe.touchCount(Node:create())"),
                HasSubstr("bad argument #1 to 'TouchProbe.touchCount' (TouchProbe expected, got Node)"));

    // The part's value keeps the whole object alive.
    run("p = nil collectgarbage() collectgarbage()");
    // With p collected and the pool drained, the part's value is all that holds the object. The
    // tag 9 read through it shows that the node half is still there.
    ve::AutoreleasePool::current().drain();
    EXPECT_EQ(eval("Node.getTag(h)"), "9");
}

// Method lookup goes through one table per class that holds the inherited entries too; these
// are the ways it could go stale. Each scenario: a chunk run on a fresh engine (the objects
// `node`, `probe`, `deep`, `touch` and `leaf` made before it), then expressions and values.
struct LookupScenario {
    const char* name;
    const char* chunk;
    // Pairs of a script expression and the text it must evaluate to, checked in order after the
    // chunk has run.
    std::vector<std::pair<const char*, const char*>> expected;
};

// In the wrapped setVisible case, for example, the replacement on Node sets tag 42 and then calls
// the saved original. A call on deep must therefore show both effects: 42 from the script and
// invisible from the C++ method.
const LookupScenario kLookupScenarios[] = {
    {"InheritedFromEveryLevel",
     "",
     {{"deep:getLabel()", "probe"},
      {"deep:getTag()", "-1"},
      {"DeepProbe.setTag == Node.setTag", "true"},
      {"DeepProbe.getLabel == Probe.getLabel", "true"},
      {"leaf:touchCount()", "3"},
      {"leaf.__Touchable__:touches()", "3"}}},
    {"ScriptMethodOnABaseReachesEverySubclass",
     "function Node:fromScript() return 'script ' .. self:getTag() end",
     {{"node:fromScript()", "script -1"},
      {"deep:fromScript()", "script -1"},
      {"leaf:fromScript()", "script -1"},
      {"Probe.fromScript == Node.fromScript", "true"},
      {"DeepProbe:create():fromScript()", "script -1"}}},
    {"OverrideOnAMiddleClassHidesTheBaseBelowIt",
     "function Probe:getTag() return 99 end",
     {{"node:getTag()", "-1"}, {"probe:getTag()", "99"}, {"deep:getTag()", "99"}}},
    {"BaseChangedUnderAnOverrideKeepsTheOverride",
     "function Probe:getTag() return 99 end function Node:getTag() return 7 end",
     {{"node:getTag()", "7"}, {"probe:getTag()", "99"}, {"deep:getTag()", "99"}, {"touch:getTag()", "7"}}},
    {"OverrideTakenAwayFallsBackToTheBase",
     "function Probe:getTag() return 99 end Probe.getTag = nil",
     {{"probe:getTag()", "-1"}, {"deep:getTag()", "-1"}, {"Probe.getTag == Node.getTag", "true"}}},
    {"WrappedBaseMethodIsWhatSubclassesCall",
     "local setVisible = Node.setVisible "
     "function Node:setVisible(v) self:setTag(42) setVisible(self, v) end "
     "deep:setVisible(false) leaf:setVisible(false)",
     {{"deep:getTag()", "42"}, {"deep:isVisible()", "false"}, {"leaf:getTag()", "42"}}},
    {"MethodUsedOnAnObjectWithPartsThenReplaced",
     "before = leaf:getTag() function TouchProbe:getTag() return 5 end",
     {{"before", "-1"}, {"leaf:getTag()", "5"}, {"touch:getTag()", "5"}, {"node:getTag()", "-1"}}},
    {"InheritedCopyStillChecksItsOwnClass",
     "",
     {{"pcall(DeepProbe.getLabel, Node:create())", "false"},
      {"select(2, pcall(DeepProbe.getLabel, Node:create())):match('Probe expected, got Node') ~= nil", "true"},
      {"pcall(TouchLeaf.touchCount, Node:create())", "false"}}},
};

// googletest finds this by the type of its argument, so it has to stay in the same namespace as
// LookupScenario. It makes a failure show the scenario's name in place of raw bytes.
void PrintTo(const LookupScenario& s, std::ostream* os) { *os << s.name; }

class BindingLookup : public BindingTest, public ::testing::WithParamInterface<LookupScenario> {};

TEST_P(BindingLookup, FindsWhatTheChainHolds) {
    // The objects exist before the chunk changes a class, so a lookup fixed at creation would show
    // up as a stale answer. They are globals because the chunks and expressions use them by name.
    run("node, probe, deep = Node:create(), Probe:create(), DeepProbe:create() "
        "touch, leaf = TouchProbe:create(), TouchLeaf:create()");
    run(GetParam().chunk);
    for (const auto& [expression, value] : GetParam().expected) EXPECT_EQ(eval(expression), value) << expression;
}

// The names become part of the test names, so each scenario needs one that is unique and has no
// spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Scenarios, BindingLookup, ::testing::ValuesIn(kLookupScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

// The binding adds to a class after its subclasses were opened and objects of them exist.
TEST_F(BindingTest, EntriesAddedToABaseLaterReachSubclassesAndTheirObjects) {
    // The call on leaf makes it look up a method before the classes change, so anything remembered
    // from that lookup is in place when the new entries arrive.
    run("deep, leaf = DeepProbe:create(), TouchLeaf:create() leaf:getTag()");
    // Opening a class again under its name adds to it and keeps the entries it has. A new node has
    // tag -1, so the method gives 0.
    ve::lua::Class<Node>(L, "Node").method("tagPlusOne", nodeTagPlusOne);
    ve::lua::Class<Probe, Node>(L, "Probe").field("__answer__", fortyTwo);
    EXPECT_EQ(eval("deep:tagPlusOne()"), "0");
    EXPECT_EQ(eval("leaf:tagPlusOne()"), "0") << "an object with parts, which keeps its own lookup";
    EXPECT_EQ(eval("deep.__answer__"), "42") << "an object made before its class had fields";
    EXPECT_EQ(eval("DeepProbe:create().__answer__"), "42");
    EXPECT_EQ(eval("Probe:create().__answer__"), "42");
    // Entries travel down to subclasses and not up: the field was added to Probe, so a plain node
    // does not have it.
    EXPECT_EQ(eval("Node:create().__answer__"), "nil");
    EXPECT_EQ(eval("deep:getLabel()"), "probe") << "methods still found next to the field";
    EXPECT_THAT(errorOf("Node.tagPlusOne({})"), HasSubstr("bad argument #1 to 'Node.tagPlusOne'"));
}

TEST_F(BindingTest, GeometryAndColoursCrossAsTables) {
    // On the way in r is cut from 300 to 255 and the absent b becomes 0. Swapping red and blue
    // then gives r 0, g 20 and b 255.
    run("c = Probe.reversed({r = 300, g = 20})");
    EXPECT_EQ(eval("c.r"), "0") << "a missing channel is 0";
    EXPECT_EQ(eval("c.g"), "20");
    EXPECT_EQ(eval("c.b"), "255") << "channels are clamped";
    run("r = Probe.grown({x = 1, y = 2, width = 3, height = 4})");
    EXPECT_EQ(eval("r.x"), "0");
    EXPECT_EQ(eval("r.y"), "1");
    EXPECT_EQ(eval("r.width"), "5");
    EXPECT_EQ(eval("r.height"), "6");
}

TEST_F(BindingTest, StackChecksCatchAnUnbalancedFunction) {
#ifdef VORN_SCRIPT_STACK_CHECKS
    EXPECT_THAT(errorOf("Probe:create():unbalanced()"), HasSubstr("stack check failed in 'Probe.unbalanced'"));
    // The counterpart: a balanced function must pass the same check without an error.
    EXPECT_EQ(errorOf("Probe:create():getLabel()"), "");
#else
    GTEST_SKIP() << "stack checks are on in Debug builds only";
#endif
}

}  // namespace
