/*
 * Creates GL textures from raw pixels or an Image and rebuilds them after the GL context is lost.
 * Both init methods set format and content size and then call createStorage, which pads the
 * picture to power-of-two sides, uploads it and records the context generation with the new name.
 * A texture is live only while that generation is the current one. Every object registers itself
 * in a global set, which reloadAllStale walks to recreate defined textures whose name is no longer
 * live, from the retained Image where there is one.
 */
#include "engine/textures/texture2d.h"

#include <cstring>
#include <unordered_set>
#include <vector>

#include "engine/app/director.h"
#include "engine/base/log.h"
#include "engine/gl/gl_context.h"
#include "engine/gl/gl_ext.h"
#include "engine/textures/image.h"

namespace ve {

namespace {

// Every live texture, so a lost context can be repaired for all of them, cached or not.
// Never destroyed: textures held by long-lived objects may go during static destruction.
std::unordered_set<Texture2D*>& allTextures() {
    static auto* textures = new std::unordered_set<Texture2D*>();
    return *textures;
}

struct GLFormat {
    GLenum format, type;
};

// For kRGBA4444 GL reads a native 16-bit value with red in the top four bits, which is how Image
// packs that layout.
GLFormat glFormatOf(PixelFormat f) {
    switch (f) {
        case PixelFormat::kRGBA8888: return {GL_RGBA, GL_UNSIGNED_BYTE};
        case PixelFormat::kRGBA4444: return {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4};
        case PixelFormat::kRGB888: return {GL_RGB, GL_UNSIGNED_BYTE};
        case PixelFormat::kA8: return {GL_ALPHA, GL_UNSIGNED_BYTE};
    }
    return {GL_RGBA, GL_UNSIGNED_BYTE};
}

PixelFormat pixelFormatOf(const Image& image) {
    switch (image.getLayout()) {
        case Image::Layout::kRGB888: return PixelFormat::kRGB888;
        case Image::Layout::kRGBA8888: return PixelFormat::kRGBA8888;
        case Image::Layout::kRGBA4444: return PixelFormat::kRGBA4444;
        case Image::Layout::kA8: return PixelFormat::kA8;
    }
    return PixelFormat::kRGBA8888;
}

void clearGLErrors() {
    // The bound matters: without a current context glGetError may keep returning an error, and an
    // open loop would never end.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

}  // namespace

// Falls back to 1 without a Director and does not create one just to ask.
float contentScaleFactor() { return Director::hasInstance() ? Director::getInstance()->getContentScaleFactor() : 1.0f; }

Texture2D* Texture2D::create() {
    Texture2D* t = new Texture2D();
    t->autorelease();
    return t;
}

Texture2D::Texture2D() { allTextures().insert(this); }

Texture2D::~Texture2D() {
    allTextures().erase(this);
    dropName();
    safeRelease(m_image);
}

size_t Texture2D::bytesPerPixel(PixelFormat f) {
    switch (f) {
        case PixelFormat::kRGBA8888: return 4;
        case PixelFormat::kRGBA4444: return 2;
        case PixelFormat::kRGB888: return 3;
        case PixelFormat::kA8: return 1;
    }
    return 4;
}

// Rounds up: 100 gives 128, 64 stays 64, and anything below 2 gives 1. The cap at 1 << 30 keeps
// the shift from overflowing int.
int Texture2D::nextPowerOfTwo(int n) {
    int p = 1;
    while (p < n && p < (1 << 30)) p <<= 1;
    return p;
}

Size Texture2D::getContentSize() const {
    float s = contentScaleFactor();
    return Size(m_contentSizeInPixels.width / s, m_contentSizeInPixels.height / s);
}

bool Texture2D::isLive() const { return m_name != 0 && m_generation == gl::contextGeneration(); }

void Texture2D::dropName() {
    // A name from a lost context may already belong to another texture of the new one.
    if (isLive()) gl::deleteTexture(m_name);
    m_name = 0;
}

bool Texture2D::initWithData(const void* data, PixelFormat format, int width, int height,
                             const Size& contentSizeInPixels) {
    // Cleared first, so that after a failed init reload and reloadAllStale leave the texture
    // alone.
    m_defined = false;
    if (width <= 0 || height <= 0) return false;
    m_format = format;
    // Must be set before createStorage, which derives m_maxS and m_maxT from it.
    m_contentSizeInPixels = contentSizeInPixels;
    if (!createStorage(data, width, height)) return false;
    // The old image no longer matches the new pixels. The caller's data is not kept, so a reload
    // can bring back only the storage unless keepForReload supplies an image.
    safeRelease(m_image);
    m_image = nullptr;
    m_defined = true;
    return true;
}

bool Texture2D::initWithImage(Image* image) {
    m_defined = false;
    if (!image || image->getWidth() <= 0 || image->getHeight() <= 0) return false;
    m_format = pixelFormatOf(*image);
    m_contentSizeInPixels = Size(static_cast<float>(image->getWidth()), static_cast<float>(image->getHeight()));
    if (!createStorage(image->getData(), image->getWidth(), image->getHeight())) return false;
    // Retained before the old one is released, since both may be the same object.
    image->retain();
    safeRelease(m_image);
    m_image = image;
    m_premultiplied = image->isPremultiplied();
    m_defined = true;
    return true;
}

bool Texture2D::keepForReload(Image* image) {
    // Nothing is uploaded here. reload will send this image with the current m_format and content
    // size, so its dimensions and layout must equal those of the existing storage.
    if (!image || !m_defined || image->getWidth() != m_dataWidth || image->getHeight() != m_dataHeight ||
        pixelFormatOf(*image) != m_format)
        return false;
    image->retain();
    safeRelease(m_image);
    m_image = image;
    return true;
}

bool Texture2D::createStorage(const void* data, int dataWidth, int dataHeight) {
    dropName();
    const int potW = nextPowerOfTwo(dataWidth), potH = nextPowerOfTwo(dataHeight);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // The padded size is what counts: a picture 1100 wide needs 2048.
    if (maxSize > 0 && (potW > maxSize || potH > maxSize)) {
        log("texture: %dx%d is larger than the GL limit %d", potW, potH, maxSize);
        return false;
    }
    m_dataWidth = dataWidth;
    m_dataHeight = dataHeight;
    m_pixelsWide = potW;
    m_pixelsHigh = potH;
    // The share of the storage the content covers: 100 pixels in 128 give 0.78125.
    m_maxS = m_contentSizeInPixels.width / static_cast<float>(potW);
    m_maxT = m_contentSizeInPixels.height / static_cast<float>(potH);

    // Padding is zeroed so linear filtering at the picture's edge blends with transparency,
    // not with whatever the driver left there.
    std::vector<uint8_t> padded;
    const void* upload = data;
    const size_t bpp = bytesPerPixel(m_format);
    // Power-of-two pictures are uploaded straight from the caller's memory. With null data GL only
    // allocates, and the contents are undefined.
    if (data && (potW != dataWidth || potH != dataHeight)) {
        padded.assign(static_cast<size_t>(potW) * static_cast<size_t>(potH) * bpp, 0);
        const size_t srcStride = static_cast<size_t>(dataWidth) * bpp, dstStride = static_cast<size_t>(potW) * bpp;
        for (int y = 0; y < dataHeight; ++y)
            std::memcpy(padded.data() + dstStride * static_cast<size_t>(y),
                        static_cast<const uint8_t*>(data) + srcStride * static_cast<size_t>(y), srcStride);
        upload = padded.data();
    }

    // Drops errors left by earlier calls, so the check after glTexImage2D does not blame this
    // upload for them.
    clearGLErrors();
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == 0) {
        log("texture: glGenTextures gave no name (no GL context?)");
        return false;
    }
    m_name = name;
    m_generation = gl::contextGeneration();
    bind();
    // Rows are packed. With GL's default alignment of 4, an RGB888 row of 2 pixels (6 bytes) would
    // be read as 8 and the following rows would shift.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Parameters belong to the GL texture object, so a new name starts with GL's defaults and
    // needs the stored ones again.
    applyTexParameters();
    const GLFormat gf = glFormatOf(m_format);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(gf.format), potW, potH, 0, gf.format, gf.type, upload);
    GLenum err = glGetError();
    if (err != GL_NO_ERROR) {
        log("texture: glTexImage2D %dx%d failed (GL error 0x%04x)", potW, potH, err);
        dropName();
        return false;
    }
    return true;
}

void Texture2D::bind() const { gl::bindTexture2D(m_name); }

void Texture2D::applyTexParameters() const {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, m_minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, m_magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, m_wrapS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, m_wrapT);
}

void Texture2D::setTexParameters(GLint minFilter, GLint magFilter, GLint wrapS, GLint wrapT) {
    m_minFilter = minFilter;
    m_magFilter = magFilter;
    m_wrapS = wrapS;
    m_wrapT = wrapT;
    // The values are stored even without a live name; createStorage applies them when it makes
    // one.
    if (!isLive()) return;
    bind();
    applyTexParameters();
}

void Texture2D::setAntiAliasTexParameters() { setTexParameters(GL_LINEAR, GL_LINEAR, m_wrapS, m_wrapT); }
void Texture2D::setAliasTexParameters() { setTexParameters(GL_NEAREST, GL_NEAREST, m_wrapS, m_wrapT); }

bool Texture2D::reload() {
    if (!m_defined) return false;
    if (m_image) return createStorage(m_image->getData(), m_image->getWidth(), m_image->getHeight());
    // Without an image only the storage returns, at the same size; whoever drew the contents has
    // to draw them again.
    return createStorage(nullptr, m_dataWidth, m_dataHeight);
}

void Texture2D::reloadAllStale() {
    // reload neither adds to nor removes from the set, so the iteration stays valid. A texture
    // whose reload fails stays defined but not live, and the next call tries it again.
    for (Texture2D* t : allTextures())
        if (t->m_defined && !t->isLive()) t->reload();
}

}  // namespace ve
