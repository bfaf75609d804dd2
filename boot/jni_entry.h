#pragma once
#include <jni.h>

// The library's entries for the renderer's surface notifications are declared for C in
// engine/app/jni/renderer_jni.h: vorn_on_surface_created, vorn_on_surface_changed.
namespace vorn::boot {
// Design height in points; the width follows the surface's aspect ratio.
constexpr float kDesignHeight = 720;
}  // namespace vorn::boot
