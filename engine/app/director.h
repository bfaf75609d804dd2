#pragma once
#include <memory>

#include "engine/base/geometry.h"

namespace ve {

class ActionManager;
class GLView;
class Node;
class Scene;
class Scheduler;

// Display modes: the content scale factor they imply.
enum DisplayMode : int {
    kDisplayModeScaled = 0,  // content scale 2: points are two pixels
    kDisplayModeOnlySD = 1,  // content scale 1
    kDisplayModeOnlyHD = 2,  // content scale 1 (the game's mode)
};

enum class Projection { k2D };

// Runs the scene graph: scenes, frame loop, projection, GL defaults.
class Director {
public:
    static Director* getInstance();
    static bool hasInstance();
    // Ends the running scene and forgets every singleton state, the input dispatchers
    // included (tests, runner shutdown).
    static void destroyInstance();

    Scheduler* getScheduler() const { return m_scheduler.get(); }
    ActionManager* getActionManager() const { return m_actionManager.get(); }

    void setOpenGLView(GLView* view);
    GLView* getOpenGLView() const { return m_view; }

    // The design size: the world coordinates the whole surface shows.
    void setDefaultViewSize(const Size& s) { m_defaultViewSize = s; }
    const Size& getDefaultViewSize() const { return m_defaultViewSize; }
    Size getWinSize() const;
    Size getWinSizeInPixels() const;
    // The surface in pixels.
    Size getScreenViewSize() const;

    void setDisplayMode(int mode);
    int getDisplayMode() const { return m_displayMode; }
    float getContentScaleFactor() const { return m_contentScale; }

    void setAnimationInterval(double seconds) { m_animationInterval = seconds; }
    double getAnimationInterval() const { return m_animationInterval; }

    void setProjection(Projection p);
    void applyProjection();
    // Blend (ONE, ONE_MINUS_SRC_ALPHA); vertex, colour, texcoord arrays and 2-D textures on.
    void setGLDefaultValues();
    void setClearColor(const Color4F& c) { m_clearColor = c; }

    void runWithScene(Scene* scene);
    // Takes effect at the start of the next frame.
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return m_runningScene; }
    Scene* getNextScene() const { return m_nextScene; }

    // A node drawn over every scene, in world coordinates (the runner's frame-time label and
    // error panel); retained. Null removes it.
    void setOverlay(Node* overlay);
    Node* getOverlay() const { return m_overlay; }

    // One frame: scene switch, scheduler (unless paused), draw, swap, autorelease drain.
    void mainLoop(float dt);
    void drawScene(float dt);

    void pause();
    void resume();
    bool isPaused() const { return m_paused; }
    void stopAnimation() { m_animating = false; }
    void startAnimation() { m_animating = true; }
    bool isAnimating() const { return m_animating; }

    // View pixels (y down) to world coordinates (y up), and back.
    Vec2 convertToGL(const Vec2& viewPoint) const;
    Vec2 convertToUI(const Vec2& glPoint) const;

    unsigned getTotalFrames() const { return m_totalFrames; }

private:
    Director();
    ~Director();
    void setNextScene();

    std::unique_ptr<Scheduler> m_scheduler;
    std::unique_ptr<ActionManager> m_actionManager;
    GLView* m_view = nullptr;
    Size m_defaultViewSize;
    int m_displayMode = kDisplayModeOnlyHD;
    float m_contentScale = 1;
    double m_animationInterval = 1.0 / 60;
    Scene* m_runningScene = nullptr;
    Scene* m_nextScene = nullptr;
    Node* m_overlay = nullptr;
    Color4F m_clearColor{0, 0, 0, 1};
    bool m_paused = false;
    bool m_animating = true;
    unsigned m_totalFrames = 0;
    float m_oldAnimationScale = 1;
};

}  // namespace ve
