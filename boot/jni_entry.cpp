#include "boot/jni_entry.h"

#include "boot/demo_app.h"
#include "engine/app/director.h"
#include "engine/app/gl_view.h"
#include "engine/app/jni/renderer_jni.h"
#include "platform/jni/jni_support.h"

JavaVM* g_vornsdk_JavaVM = nullptr;

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    vorn::jni::setJavaVM(vm);
    g_vornsdk_JavaVM = vm;
    return JNI_VERSION_1_4;
}

extern "C" void vorn_on_surface_created(void) {
    ve::Director* director = ve::Director::getInstance();
    // Only a re-created surface matters: the first one is set up on surface changed.
    if (!director->getOpenGLView()) return;
    director->setGLDefaultValues();
}

extern "C" void vorn_on_surface_changed(int width, int height) {
    ve::Director* director = ve::Director::getInstance();
    if (director->getOpenGLView()) return;  // started already: later sizes change nothing

    const float designHeight = vorn::boot::kDesignHeight;
    const float designWidth = designHeight / static_cast<float>(height) * static_cast<float>(width);

    ve::GLView* view = ve::GLView::sharedView();
    view->setFrameSize(static_cast<float>(width), static_cast<float>(height));
    view->create(static_cast<float>(static_cast<int>(designWidth) / 2),
                 static_cast<float>(static_cast<int>(designHeight) / 2));
    director->setDefaultViewSize(ve::Size(designWidth, designHeight));
    director->setOpenGLView(view);

    // The one application object of the process; it lives as long as the process.
    auto* app = new vorn::boot::DemoApp();
    app->run();
}
