/*
 * Has the library create the surface and turns its C-buffer reason into *error.
 */
#include "host/headless_surface.h"

namespace vorn::host {

bool HeadlessSurface::create(std::string* error) {
    char why[512] = "";
    if (m_library.createSurface(m_width, m_height, why, sizeof why)) return true;
    *error = why;
    return false;
}

}  // namespace vorn::host
