#pragma once
#include <functional>
#include <string>

#include "engine/base/geometry.h"

namespace ve {

// The engine's view onto the GL surface: the frame in pixels and the point size it was
// created with. The runner owns the real surface and hands it swap and viewport duties.
class GLView {
public:
    static GLView* sharedView();

    void setFrameSize(float w, float h) { m_frame = Size(w, h); }
    const Size& getFrameSize() const { return m_frame; }
    // "Creates" the view with a size in points (half the design size on this game).
    void create(float pointWidth, float pointHeight);
    const Size& getPointSize() const { return m_pointSize; }
    bool isCreated() const { return m_created; }

    // The design size the whole frame shows (set by the director).
    void setDesignSize(const Size& s) { m_design = s; }
    const Size& getDesignSize() const { return m_design; }
    // Frame pixels per design point.
    float getScaleX() const { return m_design.width > 0 ? m_frame.width / m_design.width : 1; }
    float getScaleY() const { return m_design.height > 0 ? m_frame.height / m_design.height : 1; }

    // Viewport given in design pixels, mapped onto the frame.
    void setViewPortInPoints(float x, float y, float w, float h);

    // The platform keyboard's text, replaced from code so the keyboard matches its field.
    void setKeyboardText(const std::string& text);

    void swapBuffers();
    void setSwapHandler(std::function<void()> fn) { m_swap = std::move(fn); }

    // Forgets everything: used when the runner tears the process-wide state down.
    void reset();

private:
    Size m_frame;
    Size m_pointSize;
    Size m_design;
    bool m_created = false;
    std::function<void()> m_swap;
};

}  // namespace ve
