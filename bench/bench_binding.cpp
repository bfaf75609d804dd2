// The cost of the script binding layer, class by class: bound methods called from Lua loops
// against bare lua_CFunctions doing the same work on the same native object without any
// checks, reached the same way (a userdata whose metatable's __index is one flat table of the
// bare functions). Four operations on classes at depths 0, 1 and 2 and on a widget:
//   setPosition(x, y)   an allocation-free setter        getPositionX()  a getter returning a number
//   getPosition()       a getter returning a table       reorderChild(child, z)  a method taking an object
// Samples of every row are interleaved, bound and bare in alternating order. Prints per row
// the bound and bare cost per call, the ratio bound/bare (goal at most 1.1) and the ratio of
// the bound call to the same call on Node (a method costs the same on every class: at most
// 1.1); the worst row comes last.
//
// Both sides must do the same work: every loop's result is checked (the positions set, the
// sums of the numbers and tables read, the child's z order), and the benchmark fails otherwise.
//
//   bench_binding [--samples N] [--calls N] [--check-only]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/samples.h"
#include "engine/base/autorelease_pool.h"
#include "engine/nodes/layer_color.h"
#include "engine/nodes/node.h"
#include "engine/nodes/sprite.h"
#include "engine/script/binding.h"
#include "engine/script/script_engine.h"
#include "widgets/button.h"
#include "widgets/lua_widgets.h"

namespace {

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "bench_binding: FAILED: %s\n", why.c_str());
    std::exit(1);
}

// A button without images: the widget's class, made without a GL context.
class ImagelessButton : public Button {
public:
    static Button* create() {
        auto* b = new ImagelessButton();
        return ve::autoreleasedIfInit<Button>(b, b->init());
    }
};

// The bare functions: the object is the bound value's native pointer, taken as it is.
ve::Node* bareNode(lua_State* L) { return *static_cast<ve::Node**>(lua_touserdata(L, 1)); }

int bareSetPosition(lua_State* L) {
    bareNode(L)->setPosition(static_cast<float>(lua_tonumber(L, 2)), static_cast<float>(lua_tonumber(L, 3)));
    return 0;
}

int bareGetPositionX(lua_State* L) {
    lua_pushnumber(L, bareNode(L)->getPosition().x);
    return 1;
}

int bareGetPosition(lua_State* L) {
    const ve::Vec2& p = bareNode(L)->getPosition();
    lua_createtable(L, 0, 2);
    lua_pushnumber(L, p.x);
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, p.y);
    lua_setfield(L, -2, "y");
    return 1;
}

int bareReorderChild(lua_State* L) {
    auto* child = static_cast<ve::lua::Box*>(lua_touserdata(L, 2));
    bareNode(L)->reorderChild(static_cast<ve::Node*>(child->ptr), static_cast<int>(lua_tointeger(L, 3)));
    return 0;
}

struct Operation {
    const char* name;
    const char* loop;  // a global Lua function (object, count, child)
};
const Operation kOperations[] = {
    {"setPosition(x, y)", "setLoop"},
    {"getPositionX()", "numberLoop"},
    {"getPosition()", "tableLoop"},
    {"reorderChild(node, z)", "objectLoop"},
};

const char* kLoops = R"(
function setLoop(n, count) for i = 1, count do n:setPosition(i, i) end end
function numberLoop(n, count) local s = 0 for i = 1, count do s = s + n:getPositionX() end return s end
function tableLoop(n, count) local s = 0 for i = 1, count do s = s + n:getPosition().y end return s end
function objectLoop(n, count, child) for i = 1, count do n:reorderChild(child, i) end end
)";

struct Subject {
    const char* className;
    int depth;
    ve::Node* node;                   // retained
    ve::Node* child;                  // retained, a child of node
    std::string bound, bare, child_;  // globals: the bound value, the bare value, the child's bound value
};

class Bench {
public:
    Bench() {
        RegisterWidgetBindings();
        m_engine = std::make_unique<ve::ScriptEngine>();
        m_L = m_engine->getLuaState();
        if (!m_engine->executeString(kLoops)) fail("the loops do not load");
        add("Node", 0, ve::Node::create());
        add("Layer", 1, ve::Layer::create());
        add("LayerColor", 2, ve::LayerColor::create(ve::Color4B(1, 2, 3, 255)));
        add("Button", 2, ImagelessButton::create());
        ve::AutoreleasePool::current().drain();
        check(m_L);
    }
    ~Bench() {
        m_engine.reset();
        for (Subject& s : m_subjects) {
            s.child->release();
            s.node->release();
        }
        ve::AutoreleasePool::current().drain();
    }

    lua_State* L() const { return m_L; }
    const std::vector<Subject>& subjects() const { return m_subjects; }

    // One loop; returns its result (nil for none) checked against what the loop must give.
    double run(const Subject& s, const Operation& op, bool bound, int count) {
        lua_getglobal(m_L, op.loop);
        lua_getglobal(m_L, (bound ? s.bound : s.bare).c_str());
        lua_pushinteger(m_L, count);
        lua_getglobal(m_L, s.child_.c_str());
        const double t0 = vorn::bench::threadSeconds();
        lua_call(m_L, 3, 1);
        const double t1 = vorn::bench::threadSeconds();
        const double result = lua_tonumber(m_L, -1);
        lua_pop(m_L, 1);
        verify(s, op, bound, count, result);
        return t1 - t0;
    }

private:
    void add(const char* className, int depth, ve::Node* node) {
        const int index = static_cast<int>(m_subjects.size());
        ve::Node* child = ve::Node::create();
        node->addChild(child);
        node->retain();
        child->retain();
        Subject s{className,
                  depth,
                  node,
                  child,
                  "bound" + std::to_string(index),
                  "bare" + std::to_string(index),
                  "child" + std::to_string(index)};
        ve::lua::pushObject(m_L, node);
        lua_setglobal(m_L, s.bound.c_str());
        ve::lua::pushObject(m_L, child);
        lua_setglobal(m_L, s.child_.c_str());
        // The bare value: the native pointer, with one flat table of the bare functions.
        *static_cast<ve::Node**>(lua_newuserdata(m_L, sizeof(ve::Node*))) = node;
        lua_createtable(m_L, 0, 1);
        lua_createtable(m_L, 0, 4);
        lua_pushcfunction(m_L, bareSetPosition);
        lua_setfield(m_L, -2, "setPosition");
        lua_pushcfunction(m_L, bareGetPositionX);
        lua_setfield(m_L, -2, "getPositionX");
        lua_pushcfunction(m_L, bareGetPosition);
        lua_setfield(m_L, -2, "getPosition");
        lua_pushcfunction(m_L, bareReorderChild);
        lua_setfield(m_L, -2, "reorderChild");
        lua_setfield(m_L, -2, "__index");
        lua_setmetatable(m_L, -2);
        lua_setglobal(m_L, s.bare.c_str());
        m_subjects.push_back(s);
    }

    // The bound values are of the classes the rows name.
    void check(lua_State* L) {
        for (const Subject& s : m_subjects) {
            lua_getglobal(L, s.bound.c_str());
            const std::string name = ve::lua::typeNameAt(L, -1);
            lua_pop(L, 1);
            if (name != s.className) fail(std::string("the ") + s.className + " value is a " + name);
        }
    }

    static void verify(const Subject& s, const Operation& op, bool bound, int count, double result) {
        const double n = count;
        const char* side = bound ? "bound" : "bare";
        auto wrong = [&](const std::string& what) {
            fail(std::string(side) + " " + op.name + " on " + s.className + ": " + what);
        };
        if (std::strcmp(op.loop, "setLoop") == 0) {
            if (s.node->getPosition().x != static_cast<float>(n) || s.node->getPosition().y != static_cast<float>(n))
                wrong("the position is not the last one set");
            s.node->setPosition(3, 5);  // what the getters read next
        } else if (std::strcmp(op.loop, "numberLoop") == 0) {
            if (result != 3 * n) wrong("the sum of the numbers read is " + std::to_string(result));
        } else if (std::strcmp(op.loop, "tableLoop") == 0) {
            if (result != 5 * n) wrong("the sum of the tables read is " + std::to_string(result));
        } else {
            if (s.child->getZOrder() != count || s.child->getParent() != s.node) wrong("the child's z order is wrong");
        }
    }

    std::unique_ptr<ve::ScriptEngine> m_engine;
    lua_State* m_L = nullptr;
    std::vector<Subject> m_subjects;
};

struct Row {
    const Subject* subject;
    const Operation* op;
    std::vector<double> bound, bare;  // seconds per call, one per sample
    double ratio = 0, vsNode = 0;
};

}  // namespace

int main(int argc, char** argv) {
    int samples = 200, calls = 10000;
    bool checkOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--samples") == 0 && i + 1 < argc)
            samples = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--calls") == 0 && i + 1 < argc)
            calls = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--check-only") == 0)
            checkOnly = true;
        else
            samples = 0;
    }
    if (samples <= 0 || calls <= 0) {
        std::fprintf(stderr, "usage: bench_binding [--samples N] [--calls N] [--check-only]\n");
        return 2;
    }
    auto bench = std::make_unique<Bench>();
    std::vector<Row> rows;
    for (const Subject& s : bench->subjects())
        for (const Operation& op : kOperations) rows.push_back(Row{&s, &op, {}, {}});
    if (checkOnly) samples = 1;

    for (Row& r : rows) {  // warm-up, and the first check of every loop
        bench->run(*r.subject, *r.op, true, calls);
        bench->run(*r.subject, *r.op, false, calls);
    }
    for (int sample = 0; sample < samples; ++sample) {
        for (Row& r : rows) {
            const bool boundFirst = (sample % 2 == 0);
            for (int side = 0; side < 2; ++side) {
                const bool bound = (side == 0) == boundFirst;
                (bound ? r.bound : r.bare).push_back(bench->run(*r.subject, *r.op, bound, calls) / calls);
            }
        }
    }
    if (checkOnly) {
        std::printf("bench_binding: every loop of %zu rows did the same work bound and bare\n", rows.size());
        return 0;
    }

    // Ratios of the medians: both sides' samples are interleaved, so a busy machine moves both
    // medians alike, while single samples of a few hundred microseconds are too short to pair.
    using vorn::bench::median;
    for (Row& r : rows) r.ratio = median(r.bound) / median(r.bare);
    for (Row& r : rows)
        for (const Row& n : rows)
            if (n.op == r.op && n.subject->depth == 0) r.vsNode = median(r.bound) / median(n.bound);
    std::printf(
        "bench_binding: bound methods against bare lua_CFunctions on the same objects, %d samples of %d calls, "
        "interleaved; ns: medians per call\n",
        samples, calls);
    std::printf("%-11s %5s  %-22s %9s %9s %11s %9s\n", "class", "depth", "call", "bound ns", "bare ns", "bound/bare",
                "vs Node");
    std::vector<const Row*> order;
    for (const Row& r : rows) order.push_back(&r);
    const Row* worst =
        *std::max_element(order.begin(), order.end(), [](const Row* a, const Row* b) { return a->ratio < b->ratio; });
    order.erase(std::find(order.begin(), order.end(), worst));
    order.push_back(worst);
    for (const Row* r : order)
        std::printf("%-11s %5d  %-22s %9.1f %9.1f %11.3f %9.3f%s\n", r->subject->className, r->subject->depth,
                    r->op->name, median(r->bound) * 1e9, median(r->bare) * 1e9, r->ratio, r->vsNode,
                    r == worst ? "   <- worst" : "");
    double worstVsNode = 0;
    for (const Row& r : rows) worstVsNode = std::max(worstVsNode, r.vsNode);
    std::printf(
        "goal: bound/bare at most 1.1 on every row: worst %.3f, %s; the same call on every class within 1.1 of "
        "Node: worst %.3f, %s\n",
        worst->ratio, worst->ratio <= 1.1 ? "met" : "MISSED", worstVsNode, worstVsNode <= 1.1 ? "met" : "MISSED");
    bench.reset();
    return 0;
}
