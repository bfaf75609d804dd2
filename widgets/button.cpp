/*
 * Shows one of up to three images according to the button's state and turns touches into script
 * calls. A touch that no child handler claims presses the button through selected(); lifting it
 * while still pressed runs unselected() and then activate(), which plays the sound and calls the
 * click function. m_isSelected carries the press between the touch methods, so clearing it early
 * means no click follows. The image slots may each be empty, and the state changes fall back on
 * the idle image.
 */
#include "widgets/button.h"

#include "engine/audio/audio_engine.h"
#include "engine/nodes/sprite.h"
#include "widgets/nine_slice_name.h"
#include "widgets/scale9_sprite.h"

Button* Button::itemFromFilePath(const char* normalPath, const char* selectedPath, const char* disabledPath) {
    auto* button = new Button();
    button->init();
    // The button is disabled before it has images, so initFromFilePath decides what shows: the
    // idle image visible, the other two hidden.
    button->setIsEnabled(false);
    return ve::autoreleasedIfInit(button, button->initFromFilePath(normalPath, selectedPath, disabledPath));
}

bool Button::initFromFilePath(const char* normalPath, const char* selectedPath, const char* disabledPath) {
    setNormalImage(makeNode(normalPath));
    setSelectedImage(makeNode(selectedPath));
    setDisabledImage(makeNode(disabledPath));
    return m_normalImage.get() != nullptr;
}

ve::Node* Button::makeNode(const char* path) {
    if (!path) return nullptr;
    NineSliceName name;
    // The name is lowercased for this check only; the file itself is opened by the path as given.
    if (parseNineSliceName(lowercaseFileName(path), &name))
        return Scale9Sprite::spriteWithFile(path, static_cast<float>(name.x), static_cast<float>(name.y),
                                            static_cast<float>(name.w), static_cast<float>(name.h), name.stretch());
    return ve::Sprite::create(path);
}

// --- images ---

void Button::show(const ve::RefPtr<ve::Node>& image, bool visible) {
    if (image) image->setVisible(visible);
}

void Button::replaceImage(ve::RefPtr<ve::Node>& slot, ve::Node* image, bool visible) {
    if (image) {
        // An image already in the slot is a child already, so it is not added again.
        if (image != slot.get()) addChild(image, 0);
        image->setAnchorPoint(ve::Vec2(0, 0));
        image->setVisible(visible);
    }
    if (image == slot.get()) return;  // the same node again: removing the "old" one would take it away
    // The old image is held here because the next line drops the slot's reference, and the slot
    // already names the new image when the old one is removed.
    ve::RefPtr<ve::Node> old = slot;
    slot = ve::RefPtr<ve::Node>(image);
    // An old image that has since moved to another parent is left there.
    if (old && old->getParent() == this) removeChild(old.get(), true);
}

void Button::setNormalImage(ve::Node* image) { replaceImage(m_normalImage, image, true); }
void Button::setSelectedImage(ve::Node* image) { replaceImage(m_selectedImage, image, false); }
void Button::setDisabledImage(ve::Node* image) { replaceImage(m_disabledImage, image, false); }

void Button::onContentSizeChanged() {
    TouchNode::onContentSizeChanged();
    const ve::Size& size = getContentSize();
    for (const ve::RefPtr<ve::Node>* image : {&m_normalImage, &m_selectedImage, &m_disabledImage})
        if (*image) (*image)->setContentSize(size);
}

// --- states ---

void Button::setIsEnabled(bool enabled) {
    TouchNode::setIsEnabled(enabled);
    show(m_selectedImage, false);
    // Without a disabled image the idle one stays visible, so a disabled button does not vanish.
    show(m_normalImage, enabled || !m_disabledImage);
    show(m_disabledImage, !enabled);
}

void Button::selected() {
    m_isSelected = true;
    show(m_disabledImage, false);
    if (m_selectedImage) {
        show(m_normalImage, false);
        show(m_selectedImage, true);
    } else {
        // Without a pressed image the idle one stands in, and it must be shown again in case the
        // disabled image was up.
        show(m_normalImage, true);
    }
    tellSelected(true);
}

void Button::unselected() {
    m_isSelected = false;
    show(m_normalImage, true);
    show(m_selectedImage, false);
    show(m_disabledImage, false);
    tellSelected(false);
}

void Button::tellSelected(bool on) {
    if (!m_selectedHandler) return;
    ve::RefPtr<ve::Node> hold(this);  // the script may drop the button
    m_selectedHandler.call(0, on);
}

void Button::activate() {
    if (!getIsEnabled()) return;
    for (const ve::Node* n = this; n; n = n->getParent())
        if (!n->isVisible()) return;
    if (!m_sfxForSelection.empty()) ve::AudioEngine::getInstance()->playEffect(m_sfxForSelection, false);
    executeClickHandler();
}

void Button::executeClickHandler() {
    if (!m_clickHandler) return;
    ve::RefPtr<ve::Node> hold(this);
    m_clickHandler.call(0, getTag());
}

// --- script functions ---

void Button::registerClickHandler(ve::ScriptHandler handler) {
    unregisterClickHandler();
    m_clickHandler = std::move(handler);
}

void Button::unregisterClickHandler() { m_clickHandler.reset(); }

void Button::registerSelectedHandler(ve::ScriptHandler handler) {
    unregisterSelectedHandler();
    m_selectedHandler = std::move(handler);
}

void Button::unregisterSelectedHandler() { m_selectedHandler.reset(); }

// Leaving the scene drops both functions and nothing here brings them back, so a button that
// enters again needs them registered again.
void Button::onExit() {
    TouchNode::onExit();
    unregisterClickHandler();
    unregisterSelectedHandler();
}

// --- touches ---

bool Button::touchBegan(ve::Touch* touch, ve::Event* event) {
    // This return comes before the child handlers are asked, so a disabled button keeps new
    // touches from them too.
    if (!getIsEnabled()) return false;
    if (TouchNode::touchBegan(touch, event)) return true;  // a child handler goes first
    if (m_clickHandler.id() <= 0 && m_selectedHandler.id() <= 0) return false;
    if (!isTouchInMyRect(touch)) return false;
    selected();
    return true;
}

bool Button::touchMoved(ve::Touch* touch, ve::Event* event) {
    if (TouchNode::touchMoved(touch, event)) return true;
    // Sliding out releases the button; sliding back in does not press it again.
    if (m_isSelected && !isTouchInMyRect(touch)) unselected();
    // The button keeps the touch even after sliding out has released it.
    return true;
}

bool Button::touchEnded(ve::Touch* touch, ve::Event* event) {
    // A touch claimed by a child handler ends there and leaves the button's own state alone.
    if (getClaimant(touch)) return TouchNode::touchEnded(touch, event);
    if (m_isSelected) {
        unselected();
        // This is reached only if the button was still pressed, so lifting after sliding out is no
        // click. activate() checks the enabled state again, which covers a button disabled during
        // the press.
        if (m_clickHandler.id() > 0) activate();
    }
    return true;
}

bool Button::touchCancelled(ve::Touch* touch, ve::Event* event) {
    if (getClaimant(touch)) return TouchNode::touchCancelled(touch, event);
    // A cancelled touch releases the button without a click.
    if (m_isSelected) unselected();
    return true;
}
