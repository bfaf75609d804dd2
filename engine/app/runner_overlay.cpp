/*
 * Builds two small node trees, a text label on a dark backing and an error panel, under one root
 * that is handed to the director as its overlay. The nodes are made on first use and afterwards
 * only shown, hidden and laid out again. Each show reads the window size afresh and ends with
 * root(), which attaches the overlay again if the director has lost it.
 */
#include "engine/app/runner_overlay.h"

#include <algorithm>
#include <vector>

#include "engine/app/director.h"
#include "engine/nodes/layer_color.h"
#include "engine/nodes/text_label.h"

namespace ve {

namespace {
constexpr float kMargin = 24;   // points between the panel and the window's edges
constexpr float kPadding = 20;  // points between the panel's edge and its text
constexpr float kErrorFontSize = 18;
constexpr float kFrameFontSize = 16;
constexpr float kFramePadding = 4;
const Color4B kPanelColor(150, 24, 24, 235);
const Color4B kFrameBacking(0, 0, 0, 160);
const char* const kErrorTitle = "Script error: the game waits for the next save of a package file\n\n";
}  // namespace

RunnerOverlay* RunnerOverlay::getInstance() {
    static auto* overlay = new RunnerOverlay();  // lives for the process, as the director does
    return overlay;
}

// Compares before setting, so repeated calls cost nothing while the overlay is in place.
Node* RunnerOverlay::root() {
    if (!m_root) m_root = Node::create();
    Director* d = Director::getInstance();
    if (d->getOverlay() != m_root.get()) d->setOverlay(m_root.get());
    return m_root.get();
}

void RunnerOverlay::setFrameText(const std::string& text) {
    if (text.empty()) {
        if (m_frameBacking) m_frameBacking->setVisible(false);
        return;
    }
    if (!m_frameBacking) {
        // A dark backing keeps the label readable over any scene.
        m_frameBacking = LayerColor::create(kFrameBacking, 1, 1);
        m_frameLabel = TextLabel::create(text, "", kFrameFontSize);
        m_frameLabel->setAnchorPoint(Vec2(0, 0));
        m_frameBacking->addChild(m_frameLabel.get());
        root()->addChild(m_frameBacking.get(), 1);
    }
    // The text is set before the size is read, because the backing is fitted around the new label:
    // a 100 x 20 label gets a 108 x 28 backing.
    m_frameLabel->setString(text);
    const Size label = m_frameLabel->getContentSize();
    m_frameBacking->setContentSize(Size(label.width + 2 * kFramePadding, label.height + 2 * kFramePadding));
    m_frameLabel->setPosition(Vec2(kFramePadding, kFramePadding));
    const Size win = Director::getInstance()->getWinSize();
    // The y axis points up, so the backing's lower edge lies its own height below the top: 292 for
    // a height of 28 in a window 320 high.
    m_frameBacking->setPosition(Vec2(0, win.height - m_frameBacking->getContentSize().height));
    m_frameBacking->setVisible(true);
    // The call above runs only when the nodes are first made; this one covers a director created
    // since then.
    root();
}

void RunnerOverlay::showError(const std::string& text) {
    Size win = Director::getInstance()->getWinSize();
    // A 480 x 320 window gives a 432 x 272 panel, whose text may be 392 wide.
    const Size panel(win.width - 2 * kMargin, win.height - 2 * kMargin);
    if (!m_panel) {
        m_panel = LayerColor::create(kPanelColor, panel.width, panel.height);
        m_errorLabel =
            TextLabel::create("", Size(panel.width - 2 * kPadding, 0), TextAlignment::kLeft, "", kErrorFontSize);
        // Anchored at its top-left corner, so longer text grows downwards from the panel's top
        // padding.
        m_errorLabel->setAnchorPoint(Vec2(0, 1));
        m_panel->addChild(m_errorLabel.get());
        root()->addChild(m_panel.get());
    }
    // Size, position and wrap width are set on every show, since the window may have changed since
    // the panel was made.
    m_panel->setContentSize(panel);
    m_panel->setPosition(Vec2(kMargin, kMargin));
    m_errorLabel->setDimensions(Size(panel.width - 2 * kPadding, 0));
    m_errorLabel->setString(kErrorTitle + shownErrorText(text));
    m_errorLabel->setPosition(Vec2(kPadding, panel.height - kPadding));
    m_panel->setVisible(true);
    root();
}

void RunnerOverlay::hideError() {
    if (m_panel) m_panel->setVisible(false);
}

bool RunnerOverlay::isShowingError() const { return m_panel && m_panel->isVisible(); }

// Splits at newlines, keeps the first kMaxErrorLines lines and counts the rest: 30 lines give 26
// and "(4 more lines in the log)". A trailing newline counts as one more, empty line.
std::string RunnerOverlay::shownErrorText(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start <= text.size();) {
        // Without another newline find returns npos, which min turns into the end of the text;
        // start then moves past the size and ends the loop.
        size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::string shown;
    for (size_t i = 0; i < lines.size() && i < kMaxErrorLines; ++i) {
        // The traceback's tabs as spaces: the label has no tab stops.
        for (char c : lines[i]) shown += c == '\t' ? std::string(4, ' ') : std::string(1, c);
        shown += '\n';
    }
    if (lines.size() > kMaxErrorLines)
        shown += "(" + std::to_string(lines.size() - kMaxErrorLines) + " more lines in the log)\n";
    // Drops the last newline. Even empty text yields one line, so there is always a character to
    // remove.
    shown.pop_back();
    return shown;
}

}  // namespace ve
