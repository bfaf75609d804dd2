#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/actions/action_interval.h"
#include "engine/base/geometry.h"
#include "engine/base/ref.h"
#include "engine/base/value_objects.h"
#include "engine/nodes/node.h"
#include "engine/script/script_engine.h"
#include "vfx/key_frame_track.h"

namespace ve {
class ParticleSystem;
}

// Parsed effect files by full path. Each entry holds one reference on its dictionary until
// purge(); effect nodes and the effect delegate keep one cache each for the process.
class EffectFileCache {
public:
    // The dictionary of the file at `fullPath`, read on first use; null (logged) when the file
    // is missing, is no property list or has no dict at its root.
    ve::DictObject* dictionaryFor(const std::string& fullPath);
    size_t size() const { return m_dictionaries.size(); }
    // Frees every entry (memory warnings, tests).
    void purge() { m_dictionaries.clear(); }

private:
    std::map<std::string, ve::RefPtr<ve::DictObject>> m_dictionaries;
};

// The picture prefix of an effect path: cut after the last slash or backslash; a path with
// neither is the prefix as it is (so "images/" follows the bare name directly).
std::string effectDirectory(const std::string& path);

// What VornVfx and VfxDelegate share: layers, each a node driven by its own key-frame
// sequence, stepped by this node's per-frame update (not by the action manager), the run
// clock, loops and the loop handler.
class VornEffectPlayer : public ve::Node {
public:
    // Starts a run from the beginning and schedules the per-frame update.
    void play();
    // Unschedules the update and puts every layer back to its start (particle layers start
    // emitting again, after their start delay).
    void reset();
    // Advances every layer by dt (particle layers' systems too).
    void step(float dt);
    // Loop at the end of every run; only clearing the effect turns it off again.
    void setRepeatForever() { m_repeatForever = true; }
    bool isRepeatForever() const { return m_repeatForever; }

    // The handler is called with the node's tag at the end of every run.
    void registerLoopHandler(ve::ScriptHandler handler);
    void unregisterLoopHandler();
    int getLoopHandler() const { return m_loopHandler.id(); }

    float getDuration() const { return m_duration; }
    float getElapsed() const { return m_elapsed; }
    float getFps() const { return m_fps; }
    const std::string& getDirectory() const { return m_directory; }
    size_t getLayerCount() const { return m_layers.size(); }
    ve::Node* getLayerNode(size_t i) const { return i < m_layers.size() ? m_layers[i].node.get() : nullptr; }

    // Adds dt to the run, steps, and at the end of a run calls the handler, then loops,
    // removes the node (auto-removal) or rests in the final state.
    void update(float dt) override;
    void onExit() override;

protected:
    VornEffectPlayer() = default;
    ~VornEffectPlayer() override = default;

    struct Layer {
        ve::RefPtr<ve::Node> node;
        LayerKind kind = LayerKind::kSprite;
        ve::RefPtr<ve::Sequence> sequence;
        std::string servedNodeName;  // the delegate's layers only
        // Particle layers: the colours their file defined (tints start from them).
        ve::Color4F fileStartColor, fileEndColor;
    };

    // Steps 2 and 3 of loading a file: the picture prefix, then the cached or read dictionary.
    ve::DictObject* loadEffectFile(const std::string& path, EffectFileCache& cache);
    // Takes "FPS" from the file when it has a usable one.
    void takeFps(const ve::DictObject* file);
    // The own node of a layer: a sprite of its picture (kind sprite, `picture` set), or for a
    // ".plist" picture a stopped, relative-positioned, unscheduled particle system. A file
    // that does not load gives an empty node of the same kind (the engine logs why), so the
    // layer keeps its timing and later picture changes still apply.
    ve::Node* makeLayerNode(const ve::DictObject* layer, LayerKind* kind, std::string* picture) const;
    // Starts `sequence` on the node and advances it by 0 (the node stays hidden until its
    // first key frame).
    static void startTrack(ve::Sequence* sequence, ve::Node* node);
    void addDuration(float lastKeyFrameTime) { m_duration = std::max(m_duration, lastKeyFrameTime); }
    static ve::ParticleSystem* particlesOf(const Layer& layer);

    // End of a run that does not loop: rest (default) or leave the parent.
    virtual void endSingleRun();

    bool m_repeatForever = false;
    bool m_autoRemove = false;
    float m_duration = 0;
    float m_elapsed = 0;
    float m_fps = 24;
    std::string m_directory;
    ve::ScriptHandler m_loopHandler;
    std::vector<Layer> m_layers;
};
