/*
 * Builds actions from the first layer of an action file. actionWithFile parses a file when its
 * path is not yet in m_files, then builds a new track on each call, so calls share the parsed data
 * but not the action. After purge() the next call reads the file again.
 */
#include "vfx/vorn_vfx_action_manager.h"

#include <memory>

#include "engine/base/log.h"
#include "engine/base/value_objects.h"
#include "engine/files/file_utils.h"
#include "engine/files/property_list.h"
#include "vfx/key_frame_track.h"

VornVfxActionManager* VornVfxActionManager::sharedManager() {
    static std::unique_ptr<VornVfxActionManager> instance(new VornVfxActionManager());
    return instance.get();
}

void VornVfxActionManager::purgeSharedManager() { sharedManager()->purge(); }

void VornVfxActionManager::purge() { m_files.clear(); }

ve::FiniteTimeAction* VornVfxActionManager::actionWithFile(const std::string& path) {
    auto it = m_files.find(path);
    if (it == m_files.end()) {
        std::string error;
        ve::DictObject* dict = ve::readDictionaryFile(ve::FileUtils::getInstance()->fullPathForFilename(path), &error);
        // A failed read is not cached, so the next call tries the file again.
        if (!dict) {
            ve::log("action file: %s", error.c_str());
            return nullptr;
        }
        it = m_files.emplace(path, ve::RefPtr<ve::DictObject>(dict)).first;
    }
    const ve::DictObject* file = it->second.get();
    float fps = 0;
    // The file is already cached here, so one without a usable FPS gives null again without being
    // reread.
    if (!effectFps(file, &fps)) {
        ve::log("action file: %s has no usable FPS", path.c_str());
        return nullptr;
    }
    const ve::ArrayObject* layers = file->get<ve::ArrayObject>("Layers");
    const ve::DictObject* layer = layers ? layers->at<ve::DictObject>(0) : nullptr;
    if (!layer) return nullptr;
    KeyFrameTrack track = buildKeyFrameTrack(layer, fps, LayerKind::kSprite, nullptr);
    // A negative track duration is raised to 0.
    track.sequence->setDuration(track.duration > 0 ? track.duration : 0);
    return track.sequence.get();  // the autorelease pool holds it
}
