#pragma once
#include <GLES/gl.h>

#include "engine/nodes/node.h"
#include "engine/textures/texture2d.h"

namespace ve {

class Sprite;

// An off-screen picture to draw into (GL_OES_framebuffer_object). Between begin() and end()
// drawing lands in the texture, one world point on one texel (times the content scale), with
// the model-view matrix reset; the previous framebuffer, viewport and matrices come back at
// end(). The picture is shown by its sprite, a child at (0, 0) with anchor (0, 0), flipped
// vertically because texel row 0 holds world y = 0. The node's content size is the picture's.
class RenderTexture : public Node {
public:
    // Width and height in points; null when the framebuffer cannot be made.
    static RenderTexture* create(int width, int height, PixelFormat format = PixelFormat::kRGBA8888);
    bool initWithWidthAndHeight(int width, int height, PixelFormat format);

    void begin();
    void beginWithClear(float r, float g, float b, float a);
    void end();
    // Clears the whole picture (begin, clear, end).
    void clear(float r, float g, float b, float a);

    // Reads the picture back into memory so that it survives a lost GL context: the texture
    // is re-uploaded with it instead of coming back blank. For pictures drawn once (glows,
    // masks); drawing in later does not update the copy. RGBA8888 only; false otherwise.
    bool keepContentsForReload();

    Sprite* getSprite() const { return m_sprite; }
    Texture2D* getTexture() const { return m_texture; }

protected:
    RenderTexture() = default;
    ~RenderTexture() override;

private:
    bool makeFramebuffer();
    void clearBound(float r, float g, float b, float a);

    Texture2D* m_texture = nullptr;
    Sprite* m_sprite = nullptr;  // also a child
    GLuint m_framebuffer = 0;
    uint32_t m_framebufferGeneration = 0;
    bool m_active = false;
    GLint m_oldFramebuffer = 0;
    GLint m_oldViewport[4] = {};
};

}  // namespace ve
