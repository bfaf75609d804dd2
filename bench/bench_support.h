#pragma once
// What the GL benchmarks share: a real ES 1.1 pbuffer with the director set up for it, a
// package folder of their own, and a reporter that keeps each run's CPU time for the ratios
// printed at the end.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/director.h"
#include "engine/app/gl_view.h"
#include "engine/base/autorelease_pool.h"
#include "engine/files/file_utils.h"
#include "engine/gl/gl_context.h"
#include "engine/gl/software_renderer_heap.h"
#include "engine/nodes/scene.h"

namespace vorn::bench {

// A square surface of `side` pixels, one world point per pixel, and a temporary package.
class GLWorld {
public:
    bool start(int side, const char* name) {
        ve::gl::tuneHeapForSoftwareRenderer();  // as vorn-host does
        std::string error;
        m_context = ve::gl::GLContext::create(side, side, &error);
        if (!m_context) {
            std::fprintf(stderr, "no GL context: %s\n", error.c_str());
            return false;
        }
        ve::GLView* view = ve::GLView::sharedView();
        view->setFrameSize(static_cast<float>(side), static_cast<float>(side));
        view->create(side / 2.0f, side / 2.0f);
        ve::Director* director = ve::Director::getInstance();
        director->setDefaultViewSize(ve::Size(static_cast<float>(side), static_cast<float>(side)));
        director->setOpenGLView(view);
        std::string pattern = std::string("/tmp/vorn-bench-") + name + "-XXXXXX";
        if (!mkdtemp(pattern.data())) return false;
        m_package = pattern + "/";
        ve::FileUtils::getInstance()->setPackagePath(m_package);
        return true;
    }
    void stop() {
        ve::Director::destroyInstance();
        ve::AutoreleasePool::current().drain();
        m_context.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_package, ignored);
    }
    const std::string& package() const { return m_package; }
    bool write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::filesystem::path path = m_package + name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(out);
    }

private:
    std::unique_ptr<ve::gl::GLContext> m_context;
    std::string m_package;
};

// Culling every face leaves out llvmpipe's rasterising on this thread (work a device's GPU
// does): what remains is the frame's own work and the submission.
inline void cullEveryFace(bool on) {
    if (on) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT_AND_BACK);
    } else {
        glDisable(GL_CULL_FACE);
    }
}

// Makes `scene` the running one, every face culled or none, and draws a first frame.
inline void showScene(ve::Scene* scene, bool cullEverything) {
    cullEveryFace(cullEverything);
    ve::Director* director = ve::Director::getInstance();
    director->replaceScene(scene);
    director->mainLoop(0);
    glFinish();
}

// Keeps the CPU time per iteration of every run ("BM_Name/args"), for the ratio printed at the end.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                cpuSeconds[run.run_name.function_name + "/" + run.run_name.args] =
                    run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    // Seconds, or 0 when that run did not take place (filtered out).
    double seconds(const std::string& name) const {
        auto it = cpuSeconds.find(name);
        return it == cpuSeconds.end() ? 0 : it->second;
    }
    std::map<std::string, double> cpuSeconds;
};

}  // namespace vorn::bench
