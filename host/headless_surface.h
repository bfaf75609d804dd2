#pragma once
#include "host/game_library.h"
#include "host/host_surface.h"

namespace vorn::host {

// The library's own off-screen surface (an EGL pbuffer): nothing to show, no events.
class HeadlessSurface : public HostSurface {
public:
    HeadlessSurface(GameLibrary& library, int width, int height)
        : m_library(library), m_width(width), m_height(height) {}

    bool create(std::string* error) override;
    void destroy() override { m_library.destroySurface(); }
    int width() const override { return m_width; }
    int height() const override { return m_height; }

private:
    GameLibrary& m_library;
    int m_width, m_height;
};

}  // namespace vorn::host
