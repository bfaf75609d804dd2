// Lua face of the interval actions and RepeatForever.
#include <vector>

#include "engine/actions/action_interval.h"
#include "engine/script/binding.h"
#include "engine/script/engine_bindings.h"

namespace ve::lua {

namespace {

// A point given as (x, y) or ({x=, y=}) from argument idx on.
Vec2 checkPoint(lua_State* L, int idx) {
    // A table stands for the whole point, so nothing after idx is read; otherwise idx and idx + 1
    // are read as two numbers.
    if (lua_type(L, idx) == LUA_TTABLE) return ValueOf<Vec2>::get(L, idx);
    lua_Number x = checkNumber(L, idx);
    lua_Number y = checkNumber(L, idx + 1);
    return Vec2(static_cast<float>(x), static_cast<float>(y));
}

// create(duration, point) or create(duration, x, y)
template <class MoveAction>
int createMove(lua_State* L) {
    // The point starts at argument 2 in either form: create(1.5, 100, 50) and create(1.5, {x=100,
    // y=50}) both give a duration of 1.5 and the point (100, 50).
    float duration = static_cast<float>(checkNumber(L, 1));
    pushObject(L, MoveAction::create(duration, checkPoint(L, 2)));
    return 1;
}

// create(duration, scale) or create(duration, scaleX, scaleY)
int createScaleTo(lua_State* L) {
    float duration = static_cast<float>(checkNumber(L, 1));
    float sx = static_cast<float>(checkNumber(L, 2));
    // A missing or nil third argument picks the single-scale overload: create(0.5, 2) passes 2
    // alone, create(0.5, 2, 3) passes 2 and 3.
    if (lua_isnoneornil(L, 3))
        pushObject(L, ScaleTo::create(duration, sx));
    else
        pushObject(L, ScaleTo::create(duration, sx, static_cast<float>(checkNumber(L, 3))));
    return 1;
}

// create(a, b, ...) or create({a, b, ...}): the actions one after another (Sequence) or
// together (Spawn); nil for an empty list. Every entry is checked before anything is built.
template <class Composite>
int createComposite(lua_State* L) {
    // The first argument alone decides the form; behind a table, further arguments are ignored.
    // create({a, b}) and create(a, b) both count 2, and create() counts 0.
    const bool list = lua_type(L, 1) == LUA_TTABLE;
    const int count = list ? static_cast<int>(lua_objlen(L, 1)) : lua_gettop(L);
    // The checks get a pass of their own because a Lua error may leave by longjmp, which runs no
    // C++ destructors: the vector below must not exist yet when one is raised.
    for (int i = 1; i <= count; ++i) {
        if (!list) {
            checkObject<FiniteTimeAction>(L, i);
            continue;
        }
        lua_rawgeti(L, 1, i);
        if (!toObject<FiniteTimeAction>(L, -1))
            luaL_error(L, "bad argument #1 to '%s' (FiniteTimeAction expected at index %d, got %s)", functionName(L), i,
                       typeNameAt(L, -1));
        // Popping each entry keeps the Lua stack level, however long the list is.
        lua_pop(L, 1);
    }
    std::vector<FiniteTimeAction*> actions;
    actions.reserve(static_cast<size_t>(count));
    for (int i = 1; i <= count; ++i) {
        if (list) lua_rawgeti(L, 1, i);
        // A list entry has just been pushed and sits at -1, while a plain argument sits at its own
        // index i.
        actions.push_back(toObject<FiniteTimeAction>(L, list ? -1 : i));
        if (list) lua_pop(L, 1);  // the table keeps the object alive
    }
    Composite* made = Composite::create(actions);
    pushObject(L, made);
    return 1;
}

}  // namespace

// Factories that accept more than one argument form go through the functions above; the others
// bind the class's own create directly.
void openIntervalActionBindings(lua_State* L) {
    Class<ActionInterval, FiniteTimeAction>(L, "ActionInterval").method<&ActionInterval::getElapsed>("getElapsed");

    Class<DelayTime, ActionInterval>(L, "DelayTime").staticFunction<&DelayTime::create>("create");

    Class<MoveTo, ActionInterval>(L, "MoveTo")
        .staticFunction("create", createMove<MoveTo>)
        .method<&MoveTo::getEndPosition>("getEndPosition")
        .method<&MoveTo::setEndPosition>("setEndPosition");

    Class<MoveBy, ActionInterval>(L, "MoveBy")
        .staticFunction("create", createMove<MoveBy>)
        .method<&MoveBy::getDelta>("getDelta");

    Class<ScaleTo, ActionInterval>(L, "ScaleTo")
        .staticFunction("create", createScaleTo)
        .method<&ScaleTo::getEndScaleX>("getEndScaleX")
        .method<&ScaleTo::getEndScaleY>("getEndScaleY")
        .method<&ScaleTo::setEndScaleX>("setEndScaleX")
        .method<&ScaleTo::setEndScaleY>("setEndScaleY");

    Class<SkewTo, ActionInterval>(L, "SkewTo")
        .staticFunction<&SkewTo::create>("create")
        .method<&SkewTo::getEndSkewX>("getEndSkewX")
        .method<&SkewTo::getEndSkewY>("getEndSkewY");

    Class<RotateTo, ActionInterval>(L, "RotateTo")
        .staticFunction<&RotateTo::create>("create")
        .method<&RotateTo::getEndAngle>("getEndAngle");

    Class<FadeTo, ActionInterval>(L, "FadeTo")
        .staticFunction<&FadeTo::create>("create")
        .method<&FadeTo::getEndOpacity>("getEndOpacity");

    Class<Blink, ActionInterval>(L, "Blink")
        .staticFunction<&Blink::create>("create")
        .method<&Blink::getTimes>("getTimes");

    Class<Sequence, ActionInterval>(L, "Sequence").staticFunction("create", createComposite<Sequence>);

    Class<Spawn, ActionInterval>(L, "Spawn").staticFunction("create", createComposite<Spawn>);

    // Bound under Action rather than ActionInterval, so the duration and elapsed accessors are not
    // declared for it, and reverse, which the interval actions get from FiniteTimeAction, is
    // listed here.
    Class<RepeatForever, Action>(L, "RepeatForever")
        .staticFunction<&RepeatForever::create>("create")
        .method<&RepeatForever::reverse>("reverse")
        .method<&RepeatForever::getInnerAction>("getInnerAction");
}

}  // namespace ve::lua
