#pragma once
#include <functional>
#include <vector>

#include "engine/input/input_events.h"
#include "engine/input/touch_dispatcher.h"
#include "engine/nodes/layer_color.h"

namespace ve {

// A layer that takes touches, as games get them from an engine. It listens to the engine's
// touch dispatcher (the one the touch handlers and dialogs use) while it is on the stage, is
// enabled and has a listener:
//   one by one (the default): a targeted delegate with a priority (0: after the touch layer and
//     the dialogs, which sit at the most urgent priority) and swallowing (on); every beginning
//     touch is offered to the listener, and a true answer claims it: its moved, ended and
//     cancelled phases follow, and with swallowing on nobody after the layer sees it;
//   all at once: a standard delegate with a priority; each phase's touches that no targeted
//     delegate swallowed, in one call, nothing claimed.
// The listener goes at the layer's cleanup.
class TouchableLayer : public Layer, public TargetedTouchDelegate, public StandardTouchDelegate {
public:
    enum class Mode { kOneByOne = 0, kAllAtOnce = 1 };
    // One touch (one by one) or the touches of the phase (all at once); the answer to a
    // beginning touch claims it in one-by-one mode and is not used otherwise.
    using Listener = std::function<bool(input::TouchPhase phase, const std::vector<Touch*>& touches)>;

    static TouchableLayer* create();

    void setListener(Listener listener);
    bool hasListener() const { return static_cast<bool>(m_listener); }
    void setTouchMode(Mode mode);
    Mode getTouchMode() const { return m_mode; }
    void setTouchPriority(int priority);
    int getTouchPriority() const { return m_priority; }
    // One-by-one mode only; all-at-once layers never swallow.
    void setSwallowsTouches(bool swallows);
    bool isSwallowsTouches() const { return m_swallows; }
    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return m_enabled; }
    // Listening to the dispatcher now.
    bool isRegistered() const { return m_registered; }

    void onEnter() override;
    void onExit() override;
    void cleanup() override;

    // The dispatcher's side.
    bool touchBegan(Touch* touch, Event* event) override;
    void touchMoved(Touch* touch, Event* event) override;
    void touchEnded(Touch* touch, Event* event) override;
    void touchCancelled(Touch* touch, Event* event) override;
    void touchesBegan(const std::vector<Touch*>& touches, Event* event) override;
    void touchesMoved(const std::vector<Touch*>& touches, Event* event) override;
    void touchesEnded(const std::vector<Touch*>& touches, Event* event) override;
    void touchesCancelled(const std::vector<Touch*>& touches, Event* event) override;
    void keep() override { retain(); }
    void destroy() override { release(); }

protected:
    TouchableLayer() = default;

private:
    bool tell(input::TouchPhase phase, const std::vector<Touch*>& touches);
    bool tellOne(input::TouchPhase phase, Touch* touch) { return tell(phase, std::vector<Touch*>{touch}); }
    // Registers or unregisters so the dispatcher holds the layer exactly when it should, in
    // its mode, with its priority and swallowing.
    void updateRegistration();
    void unregister();

    Listener m_listener;
    Mode m_mode = Mode::kOneByOne;
    int m_priority = 0;
    bool m_swallows = true;
    bool m_enabled = true;
    bool m_registered = false;
    Mode m_registeredMode = Mode::kOneByOne;
    bool m_registeredSwallows = true;
};

}  // namespace ve
