#pragma once
#include <functional>

#include "engine/input/input_events.h"
#include "engine/input/touch_dispatcher.h"
#include "engine/nodes/node.h"
#include "engine/nodes/rgba_protocol.h"

namespace ve {

// A plain layer: a node as large as the window. Its anchor point is (0, 0), so its position
// is its lower-left corner.
//
// A layer can take touches for a callback: while it has one, is touch-enabled and is on the
// stage, it is a targeted delegate of the engine's touch dispatcher (priority 0, swallowing;
// the touch layer's dispatcher is asked before it). The callback answering true at a touch's
// beginning takes the touch: its later phases come to the callback too, wherever they are.
class Layer : public Node, public TargetedTouchDelegate {
public:
    using TouchCallback = std::function<bool(input::TouchPhase phase, Touch* touch)>;

    static Layer* create();
    bool init() override;

    // Replaces the callback (an empty one removes it) and enables touches.
    void setTouchCallback(TouchCallback callback);
    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return m_touchEnabled; }

    void onEnter() override;
    void onExit() override;

    bool touchBegan(Touch* touch, Event* event) override;
    void touchMoved(Touch* touch, Event* event) override;
    void touchEnded(Touch* touch, Event* event) override;
    void touchCancelled(Touch* touch, Event* event) override;
    void keep() override { retain(); }
    void destroy() override { release(); }

protected:
    Layer() = default;

private:
    void updateTouchRegistration();

    TouchCallback m_touchCallback;
    bool m_touchEnabled = false;
    bool m_touchRegistered = false;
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
