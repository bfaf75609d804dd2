// Effect, action and particle files come from the package and from patched downloads: any
// bytes must load as an effect (or fail), play, loop, tint and stop without a crash and
// without memory that grows past the clamps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/base/autorelease_pool.h"
#include "engine/base/log.h"
#include "engine/base/value_objects.h"
#include "engine/files/file_utils.h"
#include "engine/files/property_list.h"
#include "engine/nodes/particle_system.h"
#include "vfx/key_frame_track.h"
#include "vfx/vfx_delegate.h"
#include "vfx/vorn_vfx.h"

namespace {

struct FuzzVfx : VornVfx {};
struct FuzzDelegate : VfxDelegate {};

void play(VornEffectPlayer* player, bool loop) {
    if (loop) player->setRepeatForever();
    player->play();
    for (float dt : {0.0f, 1.0f / 30, 0.5f, 3.0f, -1.0f}) player->update(dt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool setUp = [] {
        ve::setLogSink([](const std::string&) {});
        // Pictures named by the input are looked up in an empty package, never on the disk.
        char dir[] = "/tmp/vorn_fuzz_effect_XXXXXX";
        if (!mkdtemp(dir) || !ve::FileUtils::getInstance()->setPackagePath(dir)) std::abort();
        return true;
    }();
    (void)setUp;

    ve::PlistValue value;
    if (!ve::parsePropertyList(reinterpret_cast<const char*>(data), size, value) || !value.isDict()) return 0;
    {
        ve::RefPtr<ve::Ref> tree = ve::toObjectTree(value);
        auto* dict = static_cast<ve::DictObject*>(tree.get());
        const bool loop = size % 2 == 1;

        auto* vfx = new FuzzVfx();
        vfx->init();
        vfx->initWithDictionary(dict);
        play(vfx, loop);
        vfx->setColor(ve::Color3B(128, 64, 255));
        vfx->clear();
        vfx->release();

        auto* delegate = new FuzzDelegate();
        delegate->init();
        delegate->initWithDictionary(dict, 1);
        ve::Node* node = ve::Node::create();
        delegate->addChild(node, dict->stringForKey("servedNodeName"));
        if (auto* layers = dict->get<ve::ArrayObject>("Layers"))
            for (size_t i = 0; i < layers->count() && i < 8; ++i)
                if (auto* layer = layers->at<ve::DictObject>(i))
                    delegate->addChild(ve::Node::create(), layer->stringForKey("servedNodeName"));
        play(delegate, loop);
        delegate->initWithDictionary(dict, 0);
        play(delegate, loop);
        delegate->removeAllChildren();
        delegate->release();

        // The same bytes as an action file and as a particle file.
        float fps = 0;
        if (effectFps(dict, &fps))
            if (auto* layers = dict->get<ve::ArrayObject>("Layers"))
                if (auto* layer = layers->at<ve::DictObject>(0))
                    buildKeyFrameTrack(layer, fps, LayerKind::kSprite, nullptr).sequence->step(1);
        if (ve::ParticleSystem* particles = ve::ParticleSystem::createWithTotalParticles(0)) {
            particles->initWithDictionary(dict, "");
            for (float dt : {0.1f, 1.0f, 5.0f}) particles->update(dt);
            if (particles->getParticleCount() > ve::ParticleSystem::kMaxParticles) std::abort();
        }
    }
    ve::AutoreleasePool::current().drain();
    return 0;
}
