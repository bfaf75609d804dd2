// The cost of the script binding layer: a bound Node method called from a Lua loop
// (setPosition, then getPosition) against bare lua_CFunctions doing the same work on the same
// node without any checks. Prints the ratio; the goal is at most 1.2.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/autorelease_pool.h"
#include "engine/nodes/node.h"
#include "engine/script/binding.h"
#include "engine/script/script_engine.h"

namespace {

constexpr int kCallsPerIteration = 1000;

int bareSetPosition(lua_State* L) {
    ve::Node* n = *static_cast<ve::Node**>(lua_touserdata(L, 1));
    n->setPosition(static_cast<float>(lua_tonumber(L, 2)), static_cast<float>(lua_tonumber(L, 3)));
    return 0;
}

int bareGetPosition(lua_State* L) {
    ve::Node* n = *static_cast<ve::Node**>(lua_touserdata(L, 1));
    const ve::Vec2& p = n->getPosition();
    lua_createtable(L, 0, 2);
    lua_pushnumber(L, p.x);
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, p.y);
    lua_setfield(L, -2, "y");
    return 1;
}

// One engine, one node, reached from Lua twice: as its bound value and as a bare userdata
// whose metatable's __index holds the two bare functions (the same lookup path).
struct Setup {
    ve::ScriptEngine engine;
    ve::Node* node = nullptr;

    Setup() {
        lua_State* L = engine.getLuaState();
        node = ve::Node::create();
        node->retain();
        ve::AutoreleasePool::current().drain();

        ve::lua::pushObject(L, node);
        lua_setglobal(L, "bound");

        *static_cast<ve::Node**>(lua_newuserdata(L, sizeof(ve::Node*))) = node;
        lua_newtable(L);
        lua_newtable(L);
        lua_pushcfunction(L, bareSetPosition);
        lua_setfield(L, -2, "setPosition");
        lua_pushcfunction(L, bareGetPosition);
        lua_setfield(L, -2, "getPosition");
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, -2);
        lua_setglobal(L, "bare");

        engine.executeString(
            "function loop(n, count)\n"
            "  for i = 1, count do\n"
            "    n:setPosition(i, i)\n"
            "    local p = n:getPosition()\n"
            "  end\n"
            "end\n");
    }
    ~Setup() { node->release(); }
};

Setup* g_setup = nullptr;

void runLoop(lua_State* L, const char* object) {
    lua_getglobal(L, "loop");
    lua_getglobal(L, object);
    lua_pushinteger(L, kCallsPerIteration);
    lua_call(L, 2, 0);
}

void luaLoop(benchmark::State& state, const char* object) {
    lua_State* L = g_setup->engine.getLuaState();
    for (auto _ : state) runLoop(L, object);
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}

BENCHMARK_CAPTURE(luaLoop, bound, "bound");
BENCHMARK_CAPTURE(luaLoop, bare, "bare");

double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Ratio {
    double lowest = 0;  // of the fastest samples: the cost when nothing else gets in the way
    double median = 0;
};
Ratio g_ratio;

// The figure itself: both loops in alternation, sample by sample, so that a busy machine
// slows both sides alike.
void pairedRatio(benchmark::State& state) {
    lua_State* L = g_setup->engine.getLuaState();
    std::vector<double> bound, bare;
    bool boundFirst = true;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            bool isBound = (side == 0) == boundFirst;
            double t0 = threadSeconds();
            runLoop(L, isBound ? "bound" : "bare");
            (isBound ? bound : bare).push_back(threadSeconds() - t0);
        }
        boundFirst = !boundFirst;
    }
    g_ratio.lowest = *std::min_element(bound.begin(), bound.end()) / *std::min_element(bare.begin(), bare.end());
    g_ratio.median = median(bound) / median(bare);
    state.counters["lowest_ratio"] = g_ratio.lowest;
    state.counters["median_ratio"] = g_ratio.median;
}

BENCHMARK(pairedRatio)->Iterations(2000);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    auto setup = std::make_unique<Setup>();
    g_setup = setup.get();
    benchmark::RunSpecifiedBenchmarks();
    if (g_ratio.lowest > 0)
        std::printf("binding ratio (bound / bare): %.3f on the fastest samples, %.3f on the medians (goal <= 1.2)\n",
                    g_ratio.lowest, g_ratio.median);
    g_setup = nullptr;
    setup.reset();
    benchmark::Shutdown();
    return 0;
}
