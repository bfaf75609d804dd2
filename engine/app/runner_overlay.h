#pragma once
#include <cstddef>
#include <string>

#include "engine/base/ref.h"

namespace ve {

class LayerColor;
class Node;
class TextLabel;

// What the desktop runner lays over the game (Director::setOverlay): a frame-time label in the
// top-left corner and a red panel with a script error's message and traceback. Drawn with the
// engine's own nodes in world coordinates, laid out for the design size when shown. GL thread.
class RunnerOverlay {
public:
    // Lines of an error's text the panel shows; the rest is cut (the log has it whole).
    static constexpr size_t kMaxErrorLines = 26;

    static RunnerOverlay* getInstance();

    // Empty hides the label.
    void setFrameText(const std::string& text);
    void showError(const std::string& text);
    void hideError();
    bool isShowingError() const;

    // The first kMaxErrorLines lines of `text`, and a last line saying how many were cut.
    static std::string shownErrorText(const std::string& text);

private:
    RunnerOverlay() = default;
    // Puts the overlay's root over the scenes (again, after the director was made anew).
    Node* root();

    RefPtr<Node> m_root;
    RefPtr<LayerColor> m_frameBacking;
    RefPtr<TextLabel> m_frameLabel;
    RefPtr<LayerColor> m_panel;
    RefPtr<TextLabel> m_errorLabel;
};

}  // namespace ve
