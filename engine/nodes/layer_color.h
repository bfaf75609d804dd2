#pragma once
#include "engine/nodes/node.h"
#include "engine/nodes/rgba_protocol.h"

namespace ve {

// A plain layer: a node as large as the window. Its anchor point is (0, 0), so its position
// is its lower-left corner.
class Layer : public Node {
public:
    static Layer* create();
    bool init() override;

protected:
    Layer() = default;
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
