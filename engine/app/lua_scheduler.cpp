// Lua face of the scheduler: script functions called every interval or every frame.
#include <memory>

#include "engine/app/director.h"
#include "engine/app/scheduler.h"
#include "engine/nodes/node.h"
#include "engine/script/binding.h"
#include "engine/script/engine_bindings.h"
#include "engine/script/script_engine.h"

namespace ve::lua {

namespace {

// Every function acts on the scheduler of the director of the moment: a script never keeps a
// value of a scheduler that a torn-down director took with it.
Scheduler* scheduler() { return Director::getInstance()->getScheduler(); }

// One script entry: the function, and the id it is called with.
struct ScriptEntry {
    ScriptHandler handler;
    unsigned id = 0;
};

// scheduleScriptFunc(fn, interval [, target]) -> id. fn(dt, id) runs every `interval` seconds
// (0: every frame) with the time since its last call. With a target node it is paused whenever
// the node is (off the stage, or pauseTarget) and goes at the node's cleanup.
int scheduleScriptFunc(lua_State* L) {
    if (!lua_isfunction(L, 1)) argError(L, 1, "function");
    const lua_Number interval = checkNumber(L, 2);
    Node* target = lua_isnoneornil(L, 3) ? nullptr : checkObject<Node>(L, 3);
    auto entry = std::make_shared<ScriptEntry>();
    entry->handler = ScriptHandler::fromStack(L, 1);
    if (!entry->handler) return 0;  // a state no engine owns
    Scheduler* s = scheduler();
    entry->id = s->scheduleEntry(
        target,
        [entry, s](float dt) {
            // Once its state is gone (the scripts restarted) nothing can call it any more.
            if (!entry->handler.engine()) {
                s->unscheduleEntry(entry->id);
                return;
            }
            entry->handler.call(0, dt, entry->id);
        },
        interval > 0 ? static_cast<float>(interval) : 0.0f, target && !target->isRunning());
    lua_pushnumber(L, entry->id);
    return 1;
}

void unscheduleScriptEntry(unsigned id) { scheduler()->unscheduleEntry(id); }
bool isScriptEntryScheduled(unsigned id) { return scheduler()->isEntryScheduled(id); }
void pauseTarget(Node* node) { scheduler()->pauseTarget(node); }
void resumeTarget(Node* node) { scheduler()->resumeTarget(node); }
bool isTargetPaused(Node* node) { return scheduler()->isTargetPaused(node); }
void setTimeScale(float scale) { scheduler()->setTimeScale(scale); }
float getTimeScale() { return scheduler()->getTimeScale(); }

}  // namespace

void openSchedulerBindings(lua_State* L) {
    Class<Scheduler>(L, "Scheduler")
        .staticFunction("scheduleScriptFunc", scheduleScriptFunc)
        .staticFunction<&unscheduleScriptEntry>("unscheduleScriptEntry")
        .staticFunction<&isScriptEntryScheduled>("isScriptEntryScheduled")
        .staticFunction<&pauseTarget>("pauseTarget")
        .staticFunction<&resumeTarget>("resumeTarget")
        .staticFunction<&isTargetPaused>("isTargetPaused")
        .staticFunction<&setTimeScale>("setTimeScale")
        .staticFunction<&getTimeScale>("getTimeScale");
}

}  // namespace ve::lua
