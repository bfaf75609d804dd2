#pragma once
#include <GLES/gl.h>

#include <cstdint>

#include "engine/base/geometry.h"
#include "engine/base/ref.h"

namespace ve {

class Image;

enum class PixelFormat {
    kRGBA8888,  // GL_RGBA, unsigned bytes
    kRGBA4444,  // GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4
    kRGB888,    // GL_RGB, unsigned bytes
    kA8,        // GL_ALPHA, unsigned bytes
};

// A GL texture. ES 1.1 devices need power-of-two sizes, so the texture is padded: its pixel
// size is the next power of two of the picture, the content size is the picture, and
// maxS/maxT say how much of the texture the picture covers.
// Main thread only (GL calls).
class Texture2D : public Ref {
public:
    // An uninitialised texture (autoreleased).
    static Texture2D* create();
    Texture2D();

    // `data` holds width x height pixels of `format`, rows packed, first row at t = 0; null
    // leaves the texels undefined. `contentSizeInPixels` is the used part (at most width x height).
    // Leaves the texture bound and the unpack alignment at 1, ready for sub-image uploads.
    bool initWithData(const void* data, PixelFormat format, int width, int height, const Size& contentSizeInPixels);
    // The pixel format follows the image's layout; the texture keeps the image to re-upload it
    // after a context loss.
    bool initWithImage(Image* image);

    static size_t bytesPerPixel(PixelFormat format);
    static int nextPowerOfTwo(int n);

    GLuint getName() const { return m_name; }
    PixelFormat getPixelFormat() const { return m_format; }
    int getPixelsWide() const { return m_pixelsWide; }
    int getPixelsHigh() const { return m_pixelsHigh; }
    const Size& getContentSizeInPixels() const { return m_contentSizeInPixels; }
    // In points (pixels divided by the director's content scale).
    Size getContentSize() const;
    float getMaxS() const { return m_maxS; }
    float getMaxT() const { return m_maxT; }
    bool hasPremultipliedAlpha() const { return m_premultiplied; }
    void setPremultipliedAlpha(bool on) { m_premultiplied = on; }
    // The image the pixels came from, or null for data textures.
    Image* getSourceImage() const { return m_image; }
    // Gives a data texture pixels to re-upload after a context loss (its rows in texture
    // order, first row at t = 0): a texture drawn into by the GPU comes back with them instead
    // of blank. The image must have the texture's data size and a layout of its format;
    // false (and nothing kept) otherwise.
    bool keepForReload(Image* image);

    void bind() const;
    // Filters and wrap modes (GL enums); kept for reloads.
    void setTexParameters(GLint minFilter, GLint magFilter, GLint wrapS, GLint wrapT);
    void setAntiAliasTexParameters();  // linear, the default
    void setAliasTexParameters();      // nearest

    // True when the GL name was made in the current context: false after a context loss
    // until reload().
    bool isLive() const;
    // Makes the GL texture again from what it was made from: the image, or blank texels
    // of the same size and format for data textures.
    bool reload();
    // Reloads every texture of the process whose name belongs to an older context.
    static void reloadAllStale();

protected:
    ~Texture2D() override;

private:
    bool createStorage(const void* data, int dataWidth, int dataHeight);
    void applyTexParameters() const;
    void dropName();

    GLuint m_name = 0;
    uint32_t m_generation = 0;
    bool m_defined = false;  // init succeeded once: reload() knows the size and format
    PixelFormat m_format = PixelFormat::kRGBA8888;
    int m_dataWidth = 0, m_dataHeight = 0;
    int m_pixelsWide = 0, m_pixelsHigh = 0;
    Size m_contentSizeInPixels;
    float m_maxS = 0, m_maxT = 0;
    bool m_premultiplied = false;
    GLint m_minFilter = GL_LINEAR, m_magFilter = GL_LINEAR;
    GLint m_wrapS = GL_CLAMP_TO_EDGE, m_wrapT = GL_CLAMP_TO_EDGE;
    Image* m_image = nullptr;
};

// The director's content scale, 1 without a director.
float contentScaleFactor();

}  // namespace ve
