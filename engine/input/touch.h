#pragma once
#include "engine/base/geometry.h"
#include "engine/base/ref.h"

namespace ve {

// One finger on the screen. The same object stands for the whole contact, from the
// beginning to the end or cancellation; a new contact gets a new object.
// Locations are kept in view coordinates (pixels, y down).
class Touch : public Ref {
public:
    Touch() = default;
    // Autoreleased, located at (x, y) in view pixels.
    static Touch* create(int id, float x, float y);

    int getId() const { return m_id; }
    Vec2 getLocationInView() const { return m_point; }
    Vec2 getPreviousLocationInView() const { return m_previous; }
    // The same points in world (GL) coordinates, through the director.
    Vec2 getLocation() const;
    Vec2 getPreviousLocation() const;

    // A new sample: the current point becomes the previous one. The first sample sets both.
    void setTouchInfo(int id, float x, float y);

protected:
    ~Touch() override = default;

private:
    int m_id = 0;
    bool m_started = false;
    Vec2 m_point;
    Vec2 m_previous;
};

}  // namespace ve
