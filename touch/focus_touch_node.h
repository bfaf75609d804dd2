#pragma once
#include "touch/touch_node.h"
#include "touch/vorn_touch_handler_list.h"

// A node with its own handler list: every touch offered to it goes to those handlers,
// wherever they sit in the scene, instead of to its children. Neither its enabled flag
// nor its visibility is consulted. The claim table of its handler part is not used.
class FocusTouchNode : public TouchNode, public VornTouchHandlerList {
public:
    static FocusTouchNode* focusTouchNode();

    bool touchBegan(ve::Touch* touch, ve::Event* event) override;
    bool touchMoved(ve::Touch* touch, ve::Event* event) override;
    bool touchEnded(ve::Touch* touch, ve::Event* event) override;
    bool touchCancelled(ve::Touch* touch, ve::Event* event) override;

    // The claims that count are the list's.
    using VornTouchHandlerList::getClaimant;

protected:
    FocusTouchNode() = default;
    // The handler list goes first (claimants receive touchCancelled with a null event), then the node.
    ~FocusTouchNode() override = default;

private:
    // Runs the handler changes queued during a dispatch, once it is over; passes its answer on.
    bool afterDispatch(bool answer);
};
