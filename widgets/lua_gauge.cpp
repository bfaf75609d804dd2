// Lua face of Gauge and its two actions.
#include "engine/script/binding.h"
#include "widgets/gauge.h"
#include "widgets/widget_bindings.h"

namespace {

using namespace ve::lua;

struct BarArguments {
    const char* file;
    float x, y, w, h;
    bool stretch;
};

// (file, x, y, w, h [, stretch = true]) from index `first` on.
BarArguments checkBarArguments(lua_State* L, int first) {
    BarArguments a;
    a.file = check<const char*>(L, first);
    a.x = static_cast<float>(checkNumber(L, first + 1));
    a.y = static_cast<float>(checkNumber(L, first + 2));
    a.w = static_cast<float>(checkNumber(L, first + 3));
    a.h = static_cast<float>(checkNumber(L, first + 4));
    a.stretch = optional(L, first + 5, true);
    return a;
}

// gaugeWithFile(file, x, y, w, h [, stretch]): nil when the file does not load.
int gaugeWithFile(lua_State* L) {
    const BarArguments a = checkBarArguments(L, 1);
    pushObject(L, Gauge::gaugeWithFile(a.file, a.x, a.y, a.w, a.h, a.stretch));
    return 1;
}

// gauge:initWithFile(file, x, y, w, h [, stretch]) -> boolean: replaces the bar.
int initWithFile(lua_State* L) {
    Gauge* gauge = checkObject<Gauge>(L, 1);
    const BarArguments a = checkBarArguments(L, 2);
    lua_pushboolean(L, gauge->initWithFile(a.file, a.x, a.y, a.w, a.h, a.stretch));
    return 1;
}

}  // namespace

void openGaugeBindings(lua_State* L) {
    Class<Gauge, TouchNode>(L, "Gauge")
        .staticFunction("gaugeWithFile", gaugeWithFile)
        .method("initWithFile", initWithFile)
        .method<&Gauge::setPercentage>("setPercentage")
        .method<&Gauge::getPercentage>("getPercentage");

    Class<ActionGaugeTo, ve::ActionInterval>(L, "ActionGaugeTo")
        .staticFunction<&ActionGaugeTo::actionWithDuration>("actionWithDuration");

    Class<ActionGaugeFromTo, ve::ActionInterval>(L, "ActionGaugeFromTo")
        .staticFunction<&ActionGaugeFromTo::actionWithDuration>("actionWithDuration");
}
