/*
 * Holds the sizes of one process-wide view, maps design pixels onto the frame, and passes buffer
 * swaps to an installed handler.
 */
#include "engine/app/gl_view.h"

#include <GLES/gl.h>

#include "engine/input/keyboard.h"

namespace ve {

GLView* GLView::sharedView() {
    static GLView view;
    return &view;
}

void GLView::create(float pointWidth, float pointHeight) {
    m_pointSize = Size(pointWidth, pointHeight);
    m_created = true;
}

void GLView::setViewPortInPoints(float x, float y, float w, float h) {
    // Adding half a pixel rounds the size to nearest: 100.6 becomes 101, where the cast alone
    // gives 100.
    glViewport(static_cast<GLint>(x * getScaleX()), static_cast<GLint>(y * getScaleY()),
               static_cast<GLsizei>(w * getScaleX() + 0.5f), static_cast<GLsizei>(h * getScaleY() + 0.5f));
}

void GLView::setKeyboardText(const std::string& text) { Keyboard::getInstance()->setText(text); }

void GLView::swapBuffers() {
    if (m_swap) m_swap();
}

void GLView::reset() { *this = GLView(); }

}  // namespace ve
