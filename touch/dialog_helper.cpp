/*
 * Routes touches to the open dialogs and shifts a dialog up while one of its text fields is being
 * edited. onOpen() and onClose() maintain two stacks, one of ordinary and one of modal dialogs,
 * and a single touch delegate exists while either has an entry. The delegate offers a new touch to
 * the edited field, then to the top modal dialog or, if there is none, to the ordinary ones; later
 * events follow the claim recorded at the start. Callbacks may open or close dialogs, so the
 * delegate is kept alive and the stacks are checked again around them.
 */
#include "touch/dialog_helper.h"

#include <algorithm>
#include <set>

#include "engine/app/director.h"
#include "engine/nodes/scene.h"
#include "touch/script_hooks.h"

std::vector<VornTouchHandler*> DialogHelper::m_normal;
// This stack, m_types and m_scriptFunctions run in parallel: index i describes the same modal
// dialog in all three, so they must be pushed and erased together.
std::vector<VornTouchHandler*> DialogHelper::m_special;
std::vector<int> DialogHelper::m_types;
std::vector<int> DialogHelper::m_scriptFunctions;
// Non-null only while a dialog is open. The reference from its creation belongs to this class
// until destroyDelegate() gives it up.
DummyDelegate* DialogHelper::m_dummyDelegate = nullptr;
int DialogHelper::m_delegatePriority = INT_MIN;
bool DialogHelper::m_dispatchEnabled = true;
VornEditTextBase* DialogHelper::m_editText = nullptr;
// The dialog node moved up for the keyboard, retained while it is set. It is set and cleared
// together with m_editText.
ve::Node* DialogHelper::m_rootOfEditText = nullptr;
float DialogHelper::m_yDelta = 0;

namespace {

// Compares pointers without following them, so it can be asked about a handler that has since
// gone.
bool isListed(const std::vector<VornTouchHandler*>& list, VornTouchHandler* h) {
    return std::find(list.begin(), list.end(), h) != list.end();
}

}  // namespace

// --- DummyDelegate ---

// Wraps each touch callback: the delegate stays alive even when the callback closes the
// last dialog, and a cancel-all asked for during the callback runs after it.
class DummyDelegate::AutoRelease {
public:
    // Remembers the earlier flag value, so a nested callback leaves the flag set and the outermost
    // guard alone runs the pending cancel.
    explicit AutoRelease(DummyDelegate* d) : m_delegate(d), m_wasProcessing(d->m_processing) {
        d->retain();
        d->m_processing = true;
    }
    ~AutoRelease() {
        // The flag goes back first, so a cancel-all requested during the cancel below runs at
        // once. The release comes last because it may delete the delegate.
        m_delegate->m_processing = m_wasProcessing;
        if (!m_wasProcessing && m_delegate->m_cancelTouchesPending) {
            m_delegate->m_cancelTouchesPending = false;
            m_delegate->cancelClaimedTouches(nullptr);
        }
        m_delegate->release();
    }
    AutoRelease(const AutoRelease&) = delete;
    AutoRelease& operator=(const AutoRelease&) = delete;

private:
    DummyDelegate* m_delegate;
    bool m_wasProcessing;
};

// Offers the touch and records a claim if the handler takes it. A null handler simply declines.
// The hold spans both the call and the recording, as the callback may close its own dialog.
bool DummyDelegate::tryTouchBegin(VornTouchHandler* handler, ve::Touch* touch, ve::Event* event) {
    if (!handler) return false;
    HandlerHold hold(handler);
    if (!handler->touchBegan(touch, event)) return false;
    m_claimedTouches.record(touch, handler);
    return true;
}

void DummyDelegate::cancelClaimedTouches(VornTouchHandler* handler) { m_claimedTouches.cancel(handler); }

// Inside a touch callback the cancel is postponed to the outermost AutoRelease. That way it also
// covers a claim which the running touchBegan is about to record.
void DummyDelegate::cancelAllClaimsWhenIdle() {
    if (m_processing)
        m_cancelTouchesPending = true;
    else
        cancelClaimedTouches(nullptr);
}

bool DummyDelegate::touchBegan(ve::Touch* touch, ve::Event* event) {
    if (!DialogHelper::m_dispatchEnabled) return false;
    AutoRelease guard(this);
    VornEditTextBase* editText = DialogHelper::m_editText;
    if (editText && tryTouchBegin(editText->getEditTextHandler(), touch, event)) return true;  // keeps the keyboard

    bool claimed = false;
    bool secondPass = false;
    // Runs at most twice. A touch outside a type-3 dialog calls its script; if that closes the
    // last modal dialog, the second pass reaches the ordinary dialogs. If a modal dialog is still
    // on top, it is offered the touch, and secondPass makes a refusal end in swallowing it.
    for (;;) {
        std::vector<VornTouchHandler*>& special = DialogHelper::m_special;
        if (!special.empty()) {
            VornTouchHandler* top = special.back();
            // Read before the call: the dialog may close itself from inside it.
            const int type = DialogHelper::m_types.back();
            const int scriptFunction = DialogHelper::m_scriptFunctions.back();
            HandlerHold hold(top);
            if (tryTouchBegin(top, touch, event)) {
                claimed = true;
                break;
            }
            if (type != DialogHelper::kTypeOutsideTouchScript || secondPass || top->isTouchInMyRect(touch)) {
                claimed = true;  // swallowed: nothing beneath a modal dialog sees the touch
                break;
            }
            // Outside a type-3 dialog: its script may close it, so the stacks are looked at again.
            callTouchScriptHandler(scriptFunction, 0);
            secondPass = true;
            continue;
        }
        // Newest first, over a copy: a dialog's callback may open or close dialogs.
        const std::vector<VornTouchHandler*> normal = DialogHelper::m_normal;
        for (size_t i = normal.size(); i-- > 0;) {
            if (!isListed(DialogHelper::m_normal, normal[i])) continue;  // closed meanwhile
            if (tryTouchBegin(normal[i], touch, event)) {
                claimed = true;
                break;
            }
        }
        break;
    }
    // A touch claimed or swallowed by a dialog closes the keyboard, an unclaimed one doesn't. The
    // comparison with m_editText skips a field that a callback has already detached or replaced.
    if (claimed && editText && editText == DialogHelper::m_editText) editText->detachFromKeyboard();
    return claimed;
}

void DummyDelegate::touchMoved(ve::Touch* touch, ve::Event* event) {
    if (!DialogHelper::m_dispatchEnabled) return;
    AutoRelease guard(this);
    // Goes by the recorded claims, not the stacks, so a dialog opened after the touch began isn't
    // offered its moves.
    m_claimedTouches.forwardMoved(touch, event);
}

void DummyDelegate::touchEnded(ve::Touch* touch, ve::Event* event) {
    if (!DialogHelper::m_dispatchEnabled) return;
    AutoRelease guard(this);
    m_claimedTouches.forwardEnded(touch, event);
}

void DummyDelegate::touchCancelled(ve::Touch* touch, ve::Event* event) {
    if (!DialogHelper::m_dispatchEnabled) return;
    AutoRelease guard(this);
    m_claimedTouches.forwardCancelled(touch, event);
}

// --- DialogHelper ---

void DialogHelper::onOpen(ve::Node* node, int type, int scriptFunction) {
    VornTouchHandler* h = VornTouchHandler::fromObject(node);
    if (!h || type == 0) dropTouchScriptHandler(scriptFunction);  // only a modal dialog keeps one
    if (!h) return;                                               // nothing to offer touches to
    // Tested before the push, so the first dialog creates the delegate and later ones reuse it.
    if (m_normal.empty() && m_special.empty()) {
        m_dummyDelegate = new DummyDelegate();
        ve::TouchDispatcher::getInstance()->addTargetedDelegate(m_dummyDelegate, m_delegatePriority, true);
    }
    if (type == 0) {
        m_normal.push_back(h);
        return;
    }
    // A modal dialog takes over input, so touches still held by dialogs beneath it are cancelled.
    // Ordinary dialogs return above and leave running touches alone.
    m_dummyDelegate->cancelAllClaimsWhenIdle();
    m_special.push_back(h);
    m_types.push_back(type);
    m_scriptFunctions.push_back(scriptFunction);
}

void DialogHelper::onClose(ve::Node* node) {
    if (!m_dummyDelegate) return;  // no dialog open
    VornTouchHandler* h = VornTouchHandler::fromObject(node);
    // Closing the dialog that was moved up for its text field ends the editing as well.
    if (node && node == m_rootOfEditText && m_editText) m_editText->detachFromKeyboard();
    auto n = std::find(m_normal.begin(), m_normal.end(), h);
    if (h && n != m_normal.end()) m_normal.erase(n);
    auto s = std::find(m_special.begin(), m_special.end(), h);
    if (h && s != m_special.end()) {
        // The index is taken before erasing, which would invalidate s. Closing the middle one of
        // three modal dialogs gives i = 1, and entry 1 goes from all three vectors.
        size_t i = static_cast<size_t>(s - m_special.begin());
        const int scriptFunction = m_scriptFunctions[i];
        m_special.erase(s);
        m_types.erase(m_types.begin() + static_cast<std::ptrdiff_t>(i));
        m_scriptFunctions.erase(m_scriptFunctions.begin() + static_cast<std::ptrdiff_t>(i));
        // A function calling onClose from inside itself keeps running: its call holds it.
        dropTouchScriptHandler(scriptFunction);
    }
    if (h && m_dummyDelegate) {
        // A cancel callback may close the last dialog and so destroy the delegate; the extra
        // reference keeps it alive through the call.
        ve::RefPtr<DummyDelegate> hold(m_dummyDelegate);
        m_dummyDelegate->cancelClaimedTouches(h);
    }
    if (m_normal.empty() && m_special.empty()) destroyDelegate();
}

void DialogHelper::destroyDelegate() {
    DummyDelegate* d = m_dummyDelegate;
    if (!d) return;
    // Cleared before the calls below, so a nested call finds nothing left to destroy. A running
    // AutoRelease may still hold its own reference, in which case the object goes when that guard
    // ends.
    m_dummyDelegate = nullptr;
    if (ve::TouchDispatcher::hasInstance()) ve::TouchDispatcher::getInstance()->removeDelegate(d);
    d->release();
}

void DialogHelper::cleanUp() {
    // The fields are emptied before the release, which may destroy the node. Unlike
    // onDetachWithIME(), this doesn't move the node back.
    ve::Node* root = m_rootOfEditText;
    m_rootOfEditText = nullptr;
    m_editText = nullptr;
    ve::safeRelease(root);
    m_normal.clear();
    m_special.clear();
    m_types.clear();
    // Taken into a local so the handlers can be dropped last, when the stacks are already empty
    // and the delegate is gone. A moved-from vector has no guaranteed contents, hence the clear().
    const std::vector<int> scriptFunctions = std::move(m_scriptFunctions);
    m_scriptFunctions.clear();
    destroyDelegate();
    for (int f : scriptFunctions) dropTouchScriptHandler(f);
}

void DialogHelper::setDelegatePriority(int priority) {
    if (priority == m_delegatePriority) return;
    // Kept for the next delegate as well; one that already exists is updated below.
    m_delegatePriority = priority;
    if (m_dummyDelegate && ve::TouchDispatcher::hasInstance())
        ve::TouchDispatcher::getInstance()->setPriority(m_dummyDelegate, priority);
}

void DialogHelper::disableDispatch() {
    if (!m_dispatchEnabled) return;
    // Set before cancelling. The cancel goes straight to the claims, so the early return in
    // touchCancelled() doesn't block it.
    m_dispatchEnabled = false;
    if (m_dummyDelegate) m_dummyDelegate->cancelAllClaimsWhenIdle();
}

void DialogHelper::onAttachWithIME(VornEditTextBase* editText) {
    ve::Node* field = editText ? editText->getEditTextNode() : nullptr;
    if (!field) return;
    // An attach without a detach in between would leave the first move in place.
    if (m_rootOfEditText) onDetachWithIME();

    ve::Director* director = ve::Director::getInstance();
    std::set<ve::Node*> ancestors;
    ve::Node* scene = director->getRunningScene();
    // Collects the nodes between the field and the running scene, leaving out both ends.
    for (ve::Node* n = field->getParent(); n && n != scene; n = n->getParent()) ancestors.insert(n);

    const float screenHeight = director->getScreenViewSize().height;
    // Measured after any earlier move has been undone, otherwise the old shift would be counted
    // in.
    const float worldY = field->convertToWorldSpace(ve::Vec2(0, 0)).y;
    const float base = 0.75f * (screenHeight - 0.5f * field->getContentSize().height);

    ve::Node* root = nullptr;
    // Modal dialogs are searched first, each stack from its oldest entry, for a dialog that
    // contains the field.
    for (const std::vector<VornTouchHandler*>* stack : {&m_special, &m_normal}) {
        for (VornTouchHandler* h : *stack) {
            if (h->getTarget() && ancestors.count(h->getTarget())) {
                root = h->getTarget();
                break;
            }
        }
        if (root) break;
    }
    // A field outside any open dialog moves nothing and is not remembered, so touchBegan() won't
    // offer it touches first.
    if (!root) return;

    const float factor = director->getDisplayMode() == ve::kDisplayModeScaled ? 2.0f : 1.0f;
    // With a screen height of 640 and a field 40 high, base is 0.75 * (640 - 20) = 465. A field at
    // y 100 moves up by 365, or by 265 when the factor is 2; one at y 500 is already high enough
    // and gets 0.
    const float delta = std::max(0.0f, base - worldY * factor);
    m_yDelta = delta;
    root->setPosition(root->getPosition() + ve::Vec2(0, delta));
    root->retain();
    m_rootOfEditText = root;
    m_editText = editText;
}

void DialogHelper::onDetachWithIME() {
    ve::Node* root = m_rootOfEditText;
    if (!root) return;
    m_rootOfEditText = nullptr;
    m_editText = nullptr;
    // Subtracts the stored shift rather than restoring a saved position, so a move the dialog made
    // in the meantime is kept.
    root->setPosition(root->getPosition() - ve::Vec2(0, m_yDelta));
    root->release();
}
