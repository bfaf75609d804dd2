#pragma once
#include <string>

#include "engine/actions/action_instant.h"

// An instant action that gives a sprite the picture of another image file (through the
// texture cache), showing the whole picture. A file that does not load, or a target that is
// not a sprite, is left as it is. The effect player puts it into its key-frame sequences.
class ActionChangeTexture : public ve::ActionInstant {
public:
    static ActionChangeTexture* actionWithFile(const std::string& path);
    bool initWithFile(const std::string& path);

    void startWithTarget(ve::Node* target) override;
    ActionChangeTexture* copy() const override;
    // Another change to the same picture: there is no way back to the picture before.
    ActionChangeTexture* reverse() const override { return copy(); }

    const std::string& getPath() const { return m_path; }

protected:
    ActionChangeTexture() = default;

private:
    std::string m_path;
};
