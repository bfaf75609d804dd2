#pragma once
// What the GL benchmarks share: the surface, the way a scene is shown, and the reporter that
// keeps each run's CPU time for the ratios printed at the end.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/director.h"
#include "engine/app/gl_view.h"
#include "engine/gl/gl_context.h"
#include "engine/nodes/scene.h"

namespace vorn::bench {

// A size x size ES 1.1 pbuffer, the director showing one point per pixel; null (and a line on
// standard error) without GL.
inline std::unique_ptr<ve::gl::GLContext> makeSurface(int size) {
    std::string error;
    std::unique_ptr<ve::gl::GLContext> context = ve::gl::GLContext::create(size, size, &error);
    if (!context) {
        std::fprintf(stderr, "no GL context: %s\n", error.c_str());
        return nullptr;
    }
    ve::GLView* view = ve::GLView::sharedView();
    view->setFrameSize(static_cast<float>(size), static_cast<float>(size));
    view->create(static_cast<float>(size) / 2, static_cast<float>(size) / 2);
    ve::Director* director = ve::Director::getInstance();
    director->setDefaultViewSize(ve::Size(static_cast<float>(size), static_cast<float>(size)));
    director->setOpenGLView(view);
    return context;
}

// Makes `scene` the running one and draws it once. Drawn on screen, llvmpipe sets up and bins
// every triangle on this thread, work a device's GPU does; with every face culled, what is left
// is the engine's own work and the submission.
inline void showScene(ve::Scene* scene, bool cullEverything) {
    if (cullEverything) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT_AND_BACK);
    } else {
        glDisable(GL_CULL_FACE);
    }
    ve::Director* director = ve::Director::getInstance();
    director->replaceScene(scene);
    director->mainLoop(0);
    glFinish();
}

// Keeps the CPU time per iteration of every run, by "function/args", for the ratios.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                cpuSeconds[run.run_name.function_name + "/" + run.run_name.args] =
                    run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    // The CPU seconds of a run, or -1 when it did not run.
    double seconds(const std::string& name) const {
        auto it = cpuSeconds.find(name);
        return it == cpuSeconds.end() ? -1.0 : it->second;
    }
    std::map<std::string, double> cpuSeconds;
};

}  // namespace vorn::bench
