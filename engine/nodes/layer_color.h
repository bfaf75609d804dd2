#pragma once
#include <functional>
#include <vector>

#include "engine/input/input_events.h"
#include "engine/input/touch_dispatcher.h"
#include "engine/nodes/node.h"
#include "engine/nodes/rgba_protocol.h"

namespace ve {

// A plain layer: a node as large as the window. Its anchor point is (0, 0), so its position
// is its lower-left corner.
//
// A layer takes touches for a callback, as games get them from an engine: while it has one, is
// touch-enabled and is on the stage, it listens to the engine's touch dispatcher, the one the
// touch layer's handlers and the dialogs use:
//   one by one (the default): a targeted delegate with a priority (0: after the touch layer and
//     the dialogs, which sit at the most urgent priority) and swallowing (on); every beginning
//     touch is offered to the callback, and a true answer claims it: its moved, ended and
//     cancelled phases follow, wherever they are, and with swallowing on nobody after the
//     layer sees it;
//   all at once: a standard delegate with a priority; each phase's touches that no targeted
//     delegate swallowed, in one call, nothing claimed.
// The callback goes at the layer's cleanup.
class Layer : public Node, public TargetedTouchDelegate, public StandardTouchDelegate {
public:
    enum class TouchMode { kOneByOne = 0, kAllAtOnce = 1 };
    // One touch (one by one) or the touches of the phase (all at once); the answer to a
    // beginning touch claims it in one-by-one mode and is not used otherwise.
    using TouchCallback = std::function<bool(input::TouchPhase phase, const std::vector<Touch*>& touches)>;

    static Layer* create();
    bool init() override;

    // Replaces the callback (an empty one removes it) and enables touches.
    void setTouchCallback(TouchCallback callback);
    bool hasTouchCallback() const { return static_cast<bool>(m_touchCallback); }
    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return m_touchEnabled; }
    void setTouchMode(TouchMode mode);
    TouchMode getTouchMode() const { return m_touchMode; }
    void setTouchPriority(int priority);
    int getTouchPriority() const { return m_touchPriority; }
    // One-by-one mode only; all-at-once layers never swallow.
    void setSwallowsTouches(bool swallows);
    bool isSwallowsTouches() const { return m_swallowsTouches; }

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
    Layer() = default;

private:
    bool tell(input::TouchPhase phase, const std::vector<Touch*>& touches);
    bool tellOne(input::TouchPhase phase, Touch* touch) { return tell(phase, std::vector<Touch*>{touch}); }
    // Registers or unregisters so the dispatcher holds the layer exactly when it should, in
    // its mode, with its priority and swallowing.
    void updateTouchRegistration();
    void unregisterTouches();

    TouchCallback m_touchCallback;
    bool m_touchEnabled = false;
    TouchMode m_touchMode = TouchMode::kOneByOne;
    int m_touchPriority = 0;
    bool m_swallowsTouches = true;
    bool m_touchRegistered = false;
    TouchMode m_registeredMode = TouchMode::kOneByOne;
    bool m_registeredSwallows = true;
};

// A filled rectangle over the content size, in one colour with an opacity.
// Blend function (SRC_ALPHA, ONE_MINUS_SRC_ALPHA): the colour is not premultiplied.
class LayerColor : public Layer, public RGBAProtocol {
public:
    static LayerColor* create();  // transparent black, window size
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);
    bool init() override;
    bool initWithColor(const Color4B& color);
    bool initWithColor(const Color4B& color, float width, float height);

    void setColor(const Color3B& color) override;
    const Color3B& getColor() const override { return m_color; }
    void setOpacity(uint8_t opacity) override;
    uint8_t getOpacity() const override { return m_opacity; }

    void setBlendFunc(const BlendFunc& f) { m_blendFunc = f; }
    const BlendFunc& getBlendFunc() const { return m_blendFunc; }

    void changeWidth(float w) { setContentSize(Size(w, getContentSize().height)); }
    void changeHeight(float h) { setContentSize(Size(getContentSize().width, h)); }

    void draw() override;
    void onContentSizeChanged() override;

protected:
    LayerColor() = default;

private:
    void updateColors();

    Color3B m_color{0, 0, 0};
    uint8_t m_opacity = 0;
    BlendFunc m_blendFunc;
    float m_vertices[8] = {};  // bl, br, tl, tr: one strip
    Color4B m_colors[4];
};

}  // namespace ve
