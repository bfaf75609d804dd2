/*
 * Keeps a finger's current and previous view points and converts them to GL coordinates through
 * the director at the time they are asked for.
 */
#include "engine/input/touch.h"

#include "engine/app/director.h"

namespace ve {

Touch* Touch::create(int id, float x, float y) {
    Touch* t = new Touch();
    t->setTouchInfo(id, x, y);
    t->autorelease();
    return t;
}

Vec2 Touch::getLocation() const { return Director::getInstance()->convertToGL(m_point); }

Vec2 Touch::getPreviousLocation() const { return Director::getInstance()->convertToGL(m_previous); }

void Touch::setTouchInfo(int id, float x, float y) {
    m_id = id;
    // After samples at x = 10 and then 15, previous is 10 and current is 15; without the flag the
    // first sample would report a move from the default point.
    m_previous = m_started ? m_point : Vec2(x, y);
    m_point = Vec2(x, y);
    m_started = true;
}

}  // namespace ve
