#pragma once
#include "engine/app/application.h"
#include "engine/base/geometry.h"
#include "engine/nodes/node.h"

namespace vorn::boot {

// A stand-in application until the game's own arrives: shows a small scene of coloured
// boxes and logs the lifecycle and input events it gets.
class DemoApp : public ve::Application {
public:
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void applicationReachabilityChanged() override;
    void applicationDidReceiveRemoteNotification(const char* text) override;
};

// A filled rectangle of its content size, drawn with plain GLES 1.1.
class ColorBox : public ve::Node {
public:
    static ColorBox* create(const ve::Size& size, const ve::Color4F& color);
    void draw() override;

private:
    ColorBox() = default;
    ve::Color4F m_color;
};

}  // namespace vorn::boot
