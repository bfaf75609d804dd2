#pragma once
#include <string>

#include "engine/nodes/sprite.h"

namespace ve {
class Texture2D;
}

// A sprite that shows nothing until it is first drawn visible, and only then has its picture
// decoded by the texture cache's worker; the texture arrives on the main thread at a later
// frame and the sprite takes the picture's size.
class LazySprite : public ve::Sprite {
public:
    enum State : int {
        kNotOnDisk = 0,  // web sprites: the file is still to be downloaded
        kReady = 1,      // on disk, loaded when next drawn visible
        kLoading = 2,    // asked of the texture cache
        kLoaded = 3,     // the texture came, or the file did not decode (blank)
    };

    // Null for an empty path.
    static LazySprite* lazySpriteWithFile(const std::string& path);
    // Blank (the engine's empty texture, no size) until the picture arrives.
    bool initWithFile(const std::string& path);

    const std::string& getPath() const { return m_path; }
    int getState() const { return m_state; }

    void visit() override;
    // The texture cache's answer: null when the file did not decode.
    virtual void LoadCallback(ve::Texture2D* texture);

protected:
    LazySprite() = default;

    std::string m_path;
    int m_state = kReady;
};
