#pragma once
#include "engine/base/geometry.h"

namespace ve {

class Texture2D;

// Nodes whose drawing blends with a GL blend function of their own.
class BlendProtocol {
public:
    virtual ~BlendProtocol() = default;
    virtual void setBlendFunc(const BlendFunc& f) = 0;
    virtual const BlendFunc& getBlendFunc() const = 0;
};

// Nodes that draw one texture; setting it usually picks the blend function that fits it.
class TextureProtocol : public BlendProtocol {
public:
    virtual void setTexture(Texture2D* texture) = 0;
    virtual Texture2D* getTexture() const = 0;
};

}  // namespace ve
