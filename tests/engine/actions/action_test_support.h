#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/actions/action_instant.h"
#include "engine/actions/action_interval.h"
#include "engine/actions/action_manager.h"
#include "engine/app/director.h"
#include "engine/app/scheduler.h"
#include "engine/base/autorelease_pool.h"
#include "engine/nodes/node.h"
#include "engine/nodes/rgba_protocol.h"

namespace actions_test {

// A node with an opacity, as sprites and labels have.
class RGBANode : public ve::Node, public ve::RGBAProtocol {
public:
    static RGBANode* create() {
        auto* n = new RGBANode();
        n->autorelease();
        return n;
    }
    void setColor(const ve::Color3B& c) override { m_color = c; }
    const ve::Color3B& getColor() const override { return m_color; }
    void setOpacity(uint8_t o) override { m_opacity = o; }
    uint8_t getOpacity() const override { return m_opacity; }

private:
    ve::Color3B m_color;
    uint8_t m_opacity = 255;
};

// An interval action that counts what is done to it and can run code at each update.
class Probe : public ve::ActionInterval {
public:
    using Hook = std::function<void(Probe*, float)>;
    static Probe* create(float duration, Hook onUpdate = {}) {
        auto* p = new Probe();
        p->m_duration = duration;
        p->onUpdate = std::move(onUpdate);
        p->autorelease();
        return p;
    }
    void startWithTarget(ve::Node* target) override {
        ++starts;
        ActionInterval::startWithTarget(target);
    }
    void stop() override {
        ++stops;
        ActionInterval::stop();
    }
    void update(float t) override {
        ++updates;
        lastT = t;
        if (onUpdate) onUpdate(this, t);
    }
    Probe* copy() const override { return create(m_duration, onUpdate); }
    Probe* reverse() const override { return copy(); }

    int starts = 0, stops = 0, updates = 0;
    float lastT = -1;
    Hook onUpdate;
};

// An instant action that writes its name into a log when it runs.
class Mark : public ve::ActionInstant {
public:
    static Mark* create(std::vector<std::string>* log, std::string name) {
        auto* m = new Mark();
        m->m_log = log;
        m->m_name = std::move(name);
        m->autorelease();
        return m;
    }
    void update(float) override { m_log->push_back(m_name); }
    Mark* copy() const override { return create(m_log, m_name); }
    Mark* reverse() const override { return copy(); }

private:
    std::vector<std::string>* m_log = nullptr;
    std::string m_name;
};

// Every test ends with the director gone and every object it made freed.
class ActionTest : public ::testing::Test {
protected:
    void SetUp() override { m_live = ve::Ref::liveObjects(); }
    void TearDown() override {
        ve::Director::destroyInstance();
        ve::AutoreleasePool::current().drain();
        EXPECT_EQ(ve::Ref::liveObjects(), m_live) << "objects leaked";
    }
    static ve::ActionManager* manager() { return ve::Director::getInstance()->getActionManager(); }
    // Starts an action as a running node's runAction would.
    template <class A>
    static A* run(A* action, ve::Node* target) {
        manager()->addAction(action, target, false);
        return action;
    }
    // One frame of the director's scheduler, which steps the action manager.
    static void frame(float dt) { ve::Director::getInstance()->getScheduler()->update(dt); }
    static void frames(int n, float dt) {
        for (int i = 0; i < n; ++i) frame(dt);
    }

    int64_t m_live = 0;
};

}  // namespace actions_test
