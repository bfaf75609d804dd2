#pragma once
#include <climits>
#include <vector>

#include "engine/base/ref.h"
#include "engine/input/touch_dispatcher.h"
#include "engine/nodes/node.h"
#include "touch/vorn_touch_handler.h"

// What the dialog layer needs of a text field attached to the on-screen keyboard
// (EditText implements it): the field's node (its place in the tree, world position and
// content height), its handler part, and its detach operation.
class VornEditTextBase {
public:
    virtual ~VornEditTextBase() = default;
    virtual ve::Node* getEditTextNode() = 0;
    virtual VornTouchHandler* getEditTextHandler() = 0;
    // Detaches the field from the keyboard; this ends in DialogHelper::onDetachWithIME().
    virtual void detachFromKeyboard() = 0;
};

class DummyDelegate;

// The static dialog layer. Scripts report the dialogs they open and close; while any is
// open, one delegate of its own is registered with the engine's touch dispatcher and every
// touch is offered to the dialogs first. Plain dialogs (type 0) take the touches they claim;
// while a modal dialog (any other type) is open only the newest modal dialog is asked and
// no touch goes further. Type 3 calls its script function for a touch outside it and asks
// again. The dialog holding the focused edit text is moved up out of the keyboard's way.
//
// The stacks hold no references: a dialog must be closed (or cleanUp() run) before its
// node goes.
class DialogHelper {
public:
    static constexpr int kTypeOutsideTouchScript = 3;

    static void onOpen(ve::Node* node, int type) { onOpen(node, type, 0); }
    // `node`: the dialog's root, a node that is also a VornTouchHandler (others are ignored).
    // `scriptFunction`: script function reference for type 3 (0: none). The dialog layer owns
    // it: a modal dialog keeps it until it is closed or cleaned up, where it is dropped; a
    // plain dialog or an ignored node drops it at once.
    static void onOpen(ve::Node* node, int type, int scriptFunction);
    static void onClose(ve::Node* node);
    // Forgets every dialog (dropping their script functions); a dialog moved for the
    // keyboard is not moved back.
    static void cleanUp();

    static int getDelegatePriority() { return m_delegatePriority; }
    static void setDelegatePriority(int priority);
    static bool isDispatchEnabled() { return m_dispatchEnabled; }
    static void enableDispatch() { m_dispatchEnabled = true; }
    // Cancels the claims held by the dialog layer; touches then pass through it untouched.
    static void disableDispatch();

    // Called by the edit text when it attaches to and detaches from the keyboard.
    static void onAttachWithIME(VornEditTextBase* editText);
    static void onDetachWithIME();

    // The state, for the script bindings and tests.
    static DummyDelegate* getDelegate() { return m_dummyDelegate; }
    static const std::vector<VornTouchHandler*>& getNormalDialogs() { return m_normal; }
    static const std::vector<VornTouchHandler*>& getSpecialDialogs() { return m_special; }
    static VornEditTextBase* getEditText() { return m_editText; }
    static ve::Node* getRootOfEditText() { return m_rootOfEditText; }
    static float getYDelta() { return m_yDelta; }

private:
    friend class DummyDelegate;
    static void destroyDelegate();

    static std::vector<VornTouchHandler*> m_normal;   // plain dialogs, oldest first
    static std::vector<VornTouchHandler*> m_special;  // modal dialogs, oldest first
    static std::vector<int> m_types;                  // per modal dialog
    static std::vector<int> m_scriptFunctions;        // per modal dialog
    static DummyDelegate* m_dummyDelegate;
    static int m_delegatePriority;
    static bool m_dispatchEnabled;
    static VornEditTextBase* m_editText;
    static ve::Node* m_rootOfEditText;  // one reference while set
    static float m_yDelta;
};

// The dialog layer's engine delegate. It exists exactly while a dialog is open.
// Each claim holds one reference on the claimant's target node.
class DummyDelegate : public ve::RefTouchDelegate {
public:
    DummyDelegate() = default;

    bool touchBegan(ve::Touch* touch, ve::Event* event) override;
    void touchMoved(ve::Touch* touch, ve::Event* event) override;
    void touchEnded(ve::Touch* touch, ve::Event* event) override;
    void touchCancelled(ve::Touch* touch, ve::Event* event) override;

    // Offers the touch to `handler` and records its claim.
    bool tryTouchBegin(VornTouchHandler* handler, ve::Touch* touch, ve::Event* event);
    // Cancels (null event) the claims of `handler`, or every claim when it is null.
    void cancelClaimedTouches(VornTouchHandler* handler);
    // Cancels every claim now, or right after the running callback when one runs.
    void cancelAllClaimsWhenIdle();

    bool isProcessing() const { return m_processing; }
    VornTouchHandler* getClaimant(ve::Touch* touch) const { return m_claimedTouches.claimant(touch); }
    size_t getClaimCount() const { return m_claimedTouches.size(); }

protected:
    // Drops the remaining claims without sending cancellations.
    ~DummyDelegate() override = default;

private:
    class AutoRelease;

    TouchClaimTable m_claimedTouches;
    bool m_processing = false;
    bool m_cancelTouchesPending = false;
};
