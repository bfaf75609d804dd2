#pragma once
#include <string>

#include "engine/script/script_engine.h"
#include "touch/touch_node.h"

// The game's push button: a touch node with up to three image children (idle, pressed,
// disabled), an optional sound effect and two script functions: one called with the
// button's tag when a click completes, one told whenever the pressed state changes.
// Child handlers inside a button keep priority over the button itself.
// A button claims touches only while it is enabled and has a script function.
class Button : public TouchNode {
public:
    // Disabled (scripts switch it on), showing the idle image. Null without an idle image.
    static Button* itemFromFilePath(const char* normalPath, const char* selectedPath, const char* disabledPath);
    // Sets the three images from makeNode of each path; true when the idle image exists.
    bool initFromFilePath(const char* normalPath, const char* selectedPath, const char* disabledPath);
    // A nine-slice sprite when the file name carries a centre rectangle
    // (name.X.Y.W.H.stretch.png, name.X.Y.W.H.repeat.png), otherwise a plain sprite; null
    // for a null path or a file that does not load.
    static ve::Node* makeNode(const char* path);

    virtual bool getIsSelected() const { return m_isSelected; }
    // Each image becomes a child at z 0 with anchor (0, 0), replacing the earlier one.
    virtual ve::Node* getNormalImage() const { return m_normalImage.get(); }
    virtual void setNormalImage(ve::Node* image);
    virtual ve::Node* getSelectedImage() const { return m_selectedImage.get(); }
    virtual void setSelectedImage(ve::Node* image);
    virtual ve::Node* getDisabledImage() const { return m_disabledImage.get(); }
    virtual void setDisabledImage(ve::Node* image);
    // The sound effect played on a click (through the audio engine); empty for none.
    virtual const std::string& getSfxForSelection() const { return m_sfxForSelection; }
    virtual void setSfxForSelection(const std::string& file) { m_sfxForSelection = file; }

    // Shows the idle or disabled image; the pressed state stays as it is.
    void setIsEnabled(bool enabled) override;

    // Pressed and released by hand; both tell the selected function.
    void selected();
    void unselected();
    // A click: when enabled and everything up to the root is visible, plays the sound, then
    // calls the click function with the tag.
    void activate();
    // Calls the click function with the tag, nothing else.
    void executeClickHandler();

    // Script functions, held until replaced, unregistered, the button leaves the scene or goes.
    void registerClickHandler(ve::ScriptHandler handler);
    void unregisterClickHandler();
    void registerSelectedHandler(ve::ScriptHandler handler);
    void unregisterSelectedHandler();
    int getClickHandler() const { return m_clickHandler.id(); }
    int getSelectedHandler() const { return m_selectedHandler.id(); }

    bool touchBegan(ve::Touch* touch, ve::Event* event) override;
    bool touchMoved(ve::Touch* touch, ve::Event* event) override;
    bool touchEnded(ve::Touch* touch, ve::Event* event) override;
    bool touchCancelled(ve::Touch* touch, ve::Event* event) override;

    void onContentSizeChanged() override;
    void onExit() override;

protected:
    Button() = default;
    ~Button() override = default;

private:
    // Replaces `slot` by `image` (added as a child, shown or hidden), removing the old one.
    void replaceImage(ve::RefPtr<ve::Node>& slot, ve::Node* image, bool visible);
    static void show(const ve::RefPtr<ve::Node>& image, bool visible);
    void tellSelected(bool on);

    bool m_isSelected = false;
    // Children; also held here, so an image taken away from the button behind its back
    // can never leave a dangling pointer.
    ve::RefPtr<ve::Node> m_normalImage, m_selectedImage, m_disabledImage;
    std::string m_sfxForSelection;
    ve::ScriptHandler m_clickHandler;
    ve::ScriptHandler m_selectedHandler;
};
