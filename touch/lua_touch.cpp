// Lua face of the touch layer.
//
// Handler arguments (addHandler, removeHandler, setSubject and the proxy factories) accept any
// value: a bound object whose native object is a VornTouchHandler (the object itself or its
// __VornTouchHandler__ part) counts, anything else (nil included) is ignored, as the native
// functions ignore objects that are no handlers.
#include "touch/lua_touch.h"

#include "engine/script/binding.h"
#include "engine/script/script_engine.h"
#include "touch/dialog_helper.h"
#include "touch/focus_touch_node.h"
#include "touch/script_hooks.h"
#include "touch/touch_node.h"
#include "touch/vorn_touch_dispatcher.h"
#include "touch/vorn_touch_proxy.h"

namespace {

using ve::lua::checkObject;

// The engine object behind a handler argument, or null.
ve::Ref* handlerObjectAt(lua_State* L, int idx) {
    return VornTouchHandler::objectOf(ve::lua::toObject<VornTouchHandler>(L, idx));
}

// A script function argument as a handler reference of the state's engine (0: none).
// The caller owns the reference.
int checkFunctionRef(lua_State* L, int idx) {
    if (!lua_isfunction(L, idx)) ve::lua::argError(L, idx, "function");
    ve::ScriptEngine* engine = ve::ScriptEngine::fromState(L);
    return engine ? engine->refHandler(idx) : 0;
}

// The handler-list functions shared by the dispatcher and the focus node.
template <class T>
int addHandler(lua_State* L) {
    checkObject<T>(L, 1)->addHandler(handlerObjectAt(L, 2));
    return 0;
}

template <class T>
int removeHandler(lua_State* L) {
    checkObject<T>(L, 1)->removeHandler(handlerObjectAt(L, 2));
    return 0;
}

int setSubject(lua_State* L) {
    checkObject<VornTouchProxy>(L, 1)->setSubject(handlerObjectAt(L, 2));
    return 0;
}

// registerScriptListener(function): the proxy's listener calls it with
// kVornTouchProxySubjectTouched; another call replaces it.
int registerScriptListener(lua_State* L) {
    VornTouchProxy* proxy = checkObject<VornTouchProxy>(L, 1);
    proxy->registerScriptListener(checkFunctionRef(L, 2));
    return 0;
}

int proxyWithSubject(lua_State* L) {
    ve::lua::pushObject(L, VornTouchProxy::proxyWithSubject(handlerObjectAt(L, 1)));
    return 1;
}

// proxyWithSubjectAndListener(subject, listener): the listener is a script function (as with
// registerScriptListener) or a bound object that is a proxy listener; anything else is none.
int proxyWithSubjectAndListener(lua_State* L) {
    ve::Ref* subject = handlerObjectAt(L, 1);
    VornTouchProxy* proxy = nullptr;
    if (lua_isfunction(L, 2)) {
        int function = checkFunctionRef(L, 2);
        proxy = VornTouchProxy::proxyWithSubject(subject);
        proxy->registerScriptListener(function);
    } else {
        ve::Ref* listener = nullptr;
        if (ve::lua::Box* box = ve::lua::toBox(L, 2)) listener = box->ref;
        proxy = VornTouchProxy::proxyWithSubjectAndListener(subject, listener);
    }
    ve::lua::pushObject(L, proxy);
    return 1;
}

// onOpen(node, type [, function]): the function is held for a type-3 dialog until it is
// closed or cleaned up; other types do not keep it.
int dialogOnOpen(lua_State* L) {
    ve::Node* node = checkObject<ve::Node>(L, 1);
    int type = static_cast<int>(ve::lua::checkNumber(L, 2));
    int function = lua_isnoneornil(L, 3) ? 0 : checkFunctionRef(L, 3);
    DialogHelper::onOpen(node, type, function);
    return 0;
}

int dialogOnClose(lua_State* L) {
    DialogHelper::onClose(checkObject<ve::Node>(L, 1));
    return 0;
}

void openTouchBindings(lua_State* L) {
    using ve::lua::Class;
    Class<VornTouchHandler>(L, "VornTouchHandler");

    Class<TouchNode, ve::Node>(L, "TouchNode")
        .staticFunction<&TouchNode::touchNode>("touchNode")
        .method<&TouchNode::getIsEnabled>("getIsEnabled")
        .method<&TouchNode::setIsEnabled>("setIsEnabled")
        .part<VornTouchHandler>("__VornTouchHandler__");

    Class<FocusTouchNode, TouchNode>(L, "FocusTouchNode")
        .staticFunction<&FocusTouchNode::focusTouchNode>("focusTouchNode")
        .method<&FocusTouchNode::hasAnyHandler>("hasAnyHandler")
        .method("addHandler", addHandler<FocusTouchNode>)
        .method("removeHandler", removeHandler<FocusTouchNode>)
        .method<&FocusTouchNode::removeAllHandlers>("removeAllHandlers");

    Class<VornTouchDispatcher>(L, "VornTouchDispatcher")
        .staticFunction<&VornTouchDispatcher::sharedDispatcher>("sharedDispatcher")
        .method<&VornTouchDispatcher::getDelegatePriority>("getDelegatePriority")
        .method<&VornTouchDispatcher::setDelegatePriority>("setDelegatePriority")
        .method<&VornTouchDispatcher::isExclusive>("isExclusive")
        .method<&VornTouchDispatcher::setExclusive>("setExclusive")
        .method("addHandler", addHandler<VornTouchDispatcher>)
        .method("removeHandler", removeHandler<VornTouchDispatcher>)
        .method<&VornTouchDispatcher::removeAllHandlers>("removeAllHandlers");

    Class<VornTouchProxy>(L, "VornTouchProxy")
        .staticFunction("proxyWithSubject", proxyWithSubject)
        .staticFunction("proxyWithSubjectAndListener", proxyWithSubjectAndListener)
        .method<&VornTouchProxy::getSubject>("getSubject")
        .method("setSubject", setSubject)
        .method("registerScriptListener", registerScriptListener)
        .method<&VornTouchProxy::unregisterScriptListener>("unregisterScriptListener")
        .part<VornTouchHandler>("__VornTouchHandler__")
        .constant("kVornTouchProxySubjectTouched", kVornTouchProxySubjectTouched);

    Class<DialogHelper>(L, "DialogHelper")
        .staticFunction("onOpen", dialogOnOpen)
        .staticFunction("onClose", dialogOnClose)
        .staticFunction<&DialogHelper::cleanUp>("cleanUp")
        .staticFunction<&DialogHelper::getDelegatePriority>("getDelegatePriority")
        .staticFunction<&DialogHelper::setDelegatePriority>("setDelegatePriority")
        .staticFunction<&DialogHelper::isDispatchEnabled>("isDispatchEnabled")
        .staticFunction<&DialogHelper::enableDispatch>("enableDispatch")
        .staticFunction<&DialogHelper::disableDispatch>("disableDispatch");
}

ve::ScriptEngine* installedEngine() { return ve::ScriptEngineManager::getInstance()->getScriptEngine(); }

void callScriptHandler(int handler, int argument) {
    if (ve::ScriptEngine* engine = installedEngine()) engine->callHandler(handler, 0, argument);
}

void dropScriptHandler(int handler) {
    if (ve::ScriptEngine* engine = installedEngine()) engine->unrefHandler(handler);
}

}  // namespace

void RegisterTouchBindings() {
    ve::ScriptEngine::addBindings(&openTouchBindings);
    TouchScriptHooks hooks;
    hooks.callHandler = &callScriptHandler;
    hooks.dropHandler = &dropScriptHandler;
    setTouchScriptHooks(hooks);
}
