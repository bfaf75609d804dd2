// Quad particle systems from particle files: how many live, where they are and what colour,
// after chosen times, with the random source seeded; bad files; one draw call.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/base/random.h"
#include "engine/gl/gl_ext.h"
#include "engine/nodes/particle_system.h"
#include "tests/engine/render/render_fixture.h"
#include "tests/support/plist_builder.h"

using ve::ParticleSystem;
using ve::Vec2;
namespace plist = vorn::test::plist;

namespace {

// No variance anywhere unless a test adds it: every particle is predictable.
const plist::Entries kSteady = {
    {"maxParticles", plist::integer(10)},
    {"particleLifespan", plist::real(1)},
    {"speed", plist::real(100)},
    {"angle", plist::real(0)},
    {"startParticleSize", plist::real(10)},
    {"finishParticleSize", plist::real(30)},
    {"startColorRed", plist::real(1)},
    {"startColorGreen", plist::real(0)},
    {"startColorBlue", plist::real(0)},
    {"startColorAlpha", plist::real(1)},
    {"finishColorRed", plist::real(0)},
    {"finishColorGreen", plist::real(0)},
    {"finishColorBlue", plist::real(1)},
    {"finishColorAlpha", plist::real(0)},
    {"rotationStart", plist::real(0)},
    {"rotationEnd", plist::real(360)},
};

// Overlays changes on a copy of base: a key already there gets the new value in place, a new key
// goes to the end. With kSteady, "maxParticles" is replaced, while "emissionRate", which it lacks,
// is appended.
plist::Entries with(plist::Entries base, const plist::Entries& changes) {
    for (const auto& c : changes) {
        bool replaced = false;
        for (auto& e : base)
            if (e.first == c.first) e.second = c.second, replaced = true;
        if (!replaced) base.push_back(c);
    }
    return base;
}

class ParticleTest : public vorn::test::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // New systems draw their seeds from this source, so a fixed seed makes every run of a test
        // scatter alike.
        ve::RandomSource::shared().seed(7);
    }

    // Writes the entries as a file into the test's package folder and creates a system from it by
    // name. Calls with the default name overwrite the same file, so a test that loads several
    // variants relies on create reading the file anew. The result is null after a failed load,
    // with the failure already recorded.
    ParticleSystem* load(const plist::Entries& entries, const std::string& name = "fx.plist") {
        vorn::test::writeFile(m_dir + "/" + name, bytes(plist::document(plist::dict(entries))));
        ParticleSystem* p = ParticleSystem::create(name);
        EXPECT_NE(p, nullptr);
        if (p) p->unscheduleUpdate();  // the test is the clock
        return p;
    }
    static std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
    // Several updates of dt each.
    static void run(ParticleSystem* p, int steps, float dt) {
        for (int i = 0; i < steps; ++i) p->update(dt);
    }
};

TEST_F(ParticleTest, CountsFollowRateLifeDelayDurationAndCap) {
    struct Case {
        const char* name;
        // Laid over kSteady. The cap and short-life cases also fix the rate at 10, since otherwise
        // it would follow from count over life: 4 / 1 = 4 or 10 / 0.25 = 40 per second.
        plist::Entries changes;
        int steps;
        float dt;
        int expected;
    };
    // Rate 10 per second (10 particles over a life of 1 s): births at 0.1, 0.2, ...
    const Case cases[] = {
        {"births at 0.1, 0.2, 0.3 by 0.35 s", {}, 1, 0.35f, 3},
        {"the same in small steps", {}, 7, 0.05f, 3},
        {"steady state after two lives: ten alive", {}, 51, 0.05f, 10},
        {"a cap of 4 holds", {{"maxParticles", plist::integer(4)}, {"emissionRate", plist::real(10)}}, 1, 0.95f, 4},
        {"a short life: only the last 0.25 s alive",
         {{"particleLifespan", plist::real(0.25)}, {"emissionRate", plist::real(10)}},
         1,
         0.98f,
         2},
        {"the rate from the file wins", {{"emissionRate", plist::real(20)}}, 1, 0.33f, 6},
        {"duration 0.25 s: two births, nothing after", {{"duration", plist::real(0.25)}}, 1, 0.65f, 2},
        {"negative life: nothing lives",
         {{"particleLifespan", plist::real(-1)}, {"emissionRate", plist::real(10)}},
         1,
         0.95f,
         0},
        {"no rate without a life", {{"particleLifespan", plist::real(0)}}, 1, 0.95f, 0},
    };
    // The end times fall between two births, so rounding does not decide a count. Short life:
    // births come at 0.1 to 0.9 by 0.98 s, and only those of 0.8 and 0.9 are younger than 0.25 s.
    // Rate 20: a birth every 0.05 s makes six by 0.33 s. Steady state: at 2.55 s the births of 1.6
    // to 2.5 are alive, which is ten.
    for (const Case& c : cases) {
        ParticleSystem* p = load(with(kSteady, c.changes));
        ASSERT_NE(p, nullptr) << c.name;
        // One step of 0.35 s must give the same count as seven of 0.05 s, so an update has to make
        // all the births that fall due inside it.
        run(p, c.steps, c.dt);
        EXPECT_EQ(p->getParticleCount(), c.expected) << c.name;
    }
}

TEST_F(ParticleTest, StartDelayStopAndReset) {
    ParticleSystem* p = load(kSteady);
    p->setStartDelay(0.5f);
    p->update(0.45f);
    EXPECT_EQ(p->getParticleCount(), 0) << "still waiting";
    // 0.45 + 0.2 = 0.65 s have passed, 0.5 of them waiting. The one birth, 0.1 s into the
    // emission, is now 0.05 s old.
    p->update(0.2f);  // 0.15 s of emission
    EXPECT_EQ(p->getParticleCount(), 1);
    p->stopSystem();
    EXPECT_FALSE(p->isActive());
    // Stopping ends births but not ageing: the particle reaches 0.55 s here and 1.05 s after the
    // next update, past its life of 1 s.
    p->update(0.5f);
    EXPECT_EQ(p->getParticleCount(), 1) << "no births, the one alive lives on";
    p->update(0.5f);
    EXPECT_EQ(p->getParticleCount(), 0) << "its life is over";
    p->resetSystem();
    EXPECT_TRUE(p->isActive());
    p->update(0.45f);
    EXPECT_EQ(p->getParticleCount(), 0) << "the delay counts again after a reset";
    // 0.75 s since the reset less the delay of 0.5 leaves 0.25 s of emission, with births at 0.1
    // and 0.2.
    p->update(0.3f);
    EXPECT_EQ(p->getParticleCount(), 2);
    p->resetSystem();
    EXPECT_EQ(p->getParticleCount(), 0) << "a reset clears the living";
}

TEST_F(ParticleTest, GravityModeMovesColoursGrowsAndSpins) {
    ParticleSystem* p = load(kSteady);
    p->update(0.35f);  // the first particle (index 0) was born at 0.1: it is 0.25 s old
    ASSERT_EQ(p->getParticleCount(), 3);
    Vec2 pos = p->particlePosition(0);
    EXPECT_NEAR(pos.x, 25, 1e-3) << "100 points a second along the angle 0";
    EXPECT_NEAR(pos.y, 0, 1e-3);
    // Colour, size and rotation run in a straight line over the life of 1 s, so at age 0.25 red is
    // 1 - 0.25, size is 10 + 0.25 * 20 and rotation is 0.25 * 360.
    ve::Color4F c = p->particleColor(0);
    EXPECT_NEAR(c.r, 0.75f, 1e-4) << "a quarter of the way from red to transparent blue";
    EXPECT_NEAR(c.g, 0, 1e-4);
    EXPECT_NEAR(c.b, 0.25f, 1e-4);
    EXPECT_NEAR(c.a, 0.75f, 1e-4);
    EXPECT_NEAR(p->particleSize(0), 15, 1e-3) << "10 to 30";
    EXPECT_NEAR(p->particleRotation(0), 90, 1e-3) << "0 to 360 degrees";
    // Born at 0.3 within the same update of 0.35 s, it has moved 0.05 * 100 = 5 points. Newborns
    // are therefore aged from their own moment of birth, not from the start or the end of the
    // step.
    EXPECT_NEAR(p->particlePosition(2).x, 5, 1e-3) << "the youngest, 0.05 s old";
}

TEST_F(ParticleTest, GravityPullsEveryStep) {
    // One particle at rest, pulled down at 100 points/s^2, stepped by 0.1 s: each step adds
    // to the speed first, then moves (the velocity after step k is 10 k).
    ParticleSystem* p = load(with(kSteady, {{"speed", plist::real(0)},
                                            {"gravityy", plist::real(-100)},
                                            {"emissionRate", plist::real(0.1)},
                                            {"particleLifespan", plist::real(100)}}));
    // At the file's rate of 0.1 the first birth would take 10 s. A rate of 1000 for one
    // millisecond gives exactly one particle, and the rate of 0 after it keeps that one alone at
    // index 0.
    p->setEmissionRate(1000);
    p->update(0.001f);  // born at the end of this update: age 0
    p->setEmissionRate(0);
    ASSERT_EQ(p->getParticleCount(), 1);
    float model = 0, velocity = 0;
    // The velocities are -10, -20 .. -50, so the moves are -1, -2 .. -5 points. Moving before
    // adding to the speed would end at -10, and the exact curve at -12.5, so the result tells the
    // order of the two steps.
    for (int k = 1; k <= 5; ++k) {
        p->update(0.1f);
        velocity += -100 * 0.1f;
        model += velocity * 0.1f;
    }
    EXPECT_NEAR(p->particlePosition(0).y, -15, 1e-3) << "-(1+2+3+4+5) points";
    EXPECT_NEAR(p->particlePosition(0).y, model, 1e-4);
}

TEST_F(ParticleTest, RadiusModeCirclesWhileTheRadiusShrinks) {
    ParticleSystem* p = load(with(kSteady, {{"emitterType", plist::integer(1)},
                                            {"maxRadius", plist::real(50)},
                                            {"minRadius", plist::real(0)},
                                            {"rotatePerSecond", plist::real(90)},
                                            {"angle", plist::real(0)}}));
    p->update(0.6f);  // the first particle is 0.5 s old
    ASSERT_GE(p->getParticleCount(), 1);
    const Vec2 pos = p->particlePosition(0);
    const float r = 25, a = 45 * 3.14159265f / 180;  // half the radius, an eighth of a turn
    // Angle 0 lies on the positive x side of the emitter and the turn goes towards positive y, so
    // both coordinates are about 17.68.
    EXPECT_NEAR(pos.x, r * std::cos(a), 1e-3);
    EXPECT_NEAR(pos.y, r * std::sin(a), 1e-3);
}

TEST_F(ParticleTest, TheSeedDecidesTheScatter) {
    const plist::Entries scattered =
        with(kSteady, {{"angleVariance", plist::real(180)}, {"speedVariance", plist::real(50)}});
    auto positions = [&](uint64_t seed) {
        ParticleSystem* p = load(scattered);
        // Must come before the first update: the births in it take their angle and speed from this
        // source.
        p->getRandom().seed(seed);
        p->update(0.55f);
        std::vector<Vec2> out;
        for (int i = 0; i < p->getParticleCount(); ++i) out.push_back(p->particlePosition(i));
        return out;
    };
    const std::vector<Vec2> a = positions(42), b = positions(42), c = positions(43);
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a, b) << "the same seed scatters the same way";
    EXPECT_NE(a, c);
    for (size_t i = 0; i < a.size(); ++i) {
        // Particle i is born at 0.1 * (i + 1), so at 0.55 s its age is 0.45 - 0.1 * i. The angle
        // may be anything within 180 degrees either way, so only the distance is bounded: for
        // particle 0 between 22.5 and 67.5 points.
        const float age = 0.45f - 0.1f * static_cast<float>(i);
        const float distance = std::sqrt(a[i].x * a[i].x + a[i].y * a[i].y);
        EXPECT_LE(distance, 150 * age + 1e-3) << "speed 100 +- 50, particle " << i;
        EXPECT_GE(distance, 50 * age - 1e-3) << "particle " << i;
    }
    // Systems made later draw their seeds from the shared source.
    ve::RandomSource::shared().seed(99);
    ParticleSystem* first = load(scattered);
    // Seeded again so that the second system draws the same seed as the first; without this it
    // would get the next number. Both are updated only after both exist, so equal positions also
    // show that one system's births do not use up the other's numbers.
    ve::RandomSource::shared().seed(99);
    ParticleSystem* second = load(scattered);
    first->update(0.55f);
    second->update(0.55f);
    EXPECT_EQ(first->particlePosition(3), second->particlePosition(3));
}

TEST_F(ParticleTest, PositionTypesUnderAMovingParentAndEmitter) {
    struct Case {
        ParticleSystem::PositionType type;
        Vec2 afterParentMoves, afterEmitterMoves;  // the particle in the emitter's space
    };
    // A particle at rest at the origin; then the parent moves right by 50, then the emitter
    // itself moves up by 20 inside the parent.
    const Case cases[] = {
        {ParticleSystem::PositionType::kFree, {-50, 0}, {-50, -20}},
        {ParticleSystem::PositionType::kRelative, {0, 0}, {0, -20}},
        {ParticleSystem::PositionType::kGrouped, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        ve::Node* parent = ve::Node::create();
        m_scene->addChild(parent);
        ParticleSystem* p = load(with(
            kSteady,
            {{"speed", plist::real(0)}, {"particleLifespan", plist::real(10)}, {"emissionRate", plist::real(10)}}));
        p->setPositionType(c.type);
        p->setPosition(Vec2(10, 10));
        parent->addChild(p);
        // The birth at 0.1 s has to happen after the system is placed and attached, because the
        // particle's place at birth is what the later moves are measured against. The type decides
        // what it stays fixed to: the world for kFree, the parent for kRelative, the emitter for
        // kGrouped.
        p->update(0.15f);
        ASSERT_EQ(p->getParticleCount(), 1);
        p->setEmissionRate(0);
        parent->setPosition(Vec2(50, 0));
        // No update runs between the move and this query, so particlePosition has to take the
        // present transforms into account when called. A free particle stays put while the parent
        // goes 50 to the right, which is -50 seen from the emitter.
        EXPECT_EQ(p->particlePosition(0), c.afterParentMoves);
        p->setPosition(Vec2(10, 30));
        EXPECT_EQ(p->particlePosition(0), c.afterEmitterMoves);
        parent->removeFromParent();
    }
}

TEST_F(ParticleTest, AbsurdFilesAreClamped) {
    struct Case {
        const char* name;
        plist::Entries changes;
        int total;
    };
    const Case cases[] = {
        {"a billion particles",
         {{"maxParticles", plist::integer(1000000000)}, {"emissionRate", plist::real(1e30)}},
         16384},
        {"negative count", {{"maxParticles", plist::integer(-5)}}, 0},
        {"not a number",
         {{"maxParticles", plist::str("nan")}, {"particleLifespan", plist::str("nan")}, {"speed", plist::str("inf")}},
         0},
        {"a count in words", {{"maxParticles", plist::str("many")}}, 0},
        {"huge sizes and speeds", {{"startParticleSize", plist::real(1e300)}, {"speed", plist::real(-1e300)}}, 10},
    };
    for (const Case& c : cases) {
        ParticleSystem* p = load(with(kSteady, c.changes));
        ASSERT_NE(p, nullptr) << c.name;
        // The count is cut at 16384 from above and at 0 from below, and text that is no finite
        // number ends as 0. The last case changes no count and keeps the 10 of kSteady.
        EXPECT_EQ(p->getTotalParticles(), c.total) << c.name;
        run(p, 3, 1);
        EXPECT_LE(p->getParticleCount(), c.total) << c.name;
        // A speed of -1e300 does not fit a float, so it has to be limited on loading, or the
        // positions would stop being finite.
        for (int i = 0; i < p->getParticleCount(); ++i) {
            const Vec2 pos = p->particlePosition(i);
            ASSERT_TRUE(std::isfinite(pos.x) && std::isfinite(pos.y)) << c.name;
        }
        // Also drawn once, so that the limited sizes and counts pass through the renderer too.
        m_scene->addChild(p);
        frame();
        p->removeFromParent();
    }
    vorn::test::LogCapture quiet;
    // A missing file gives null, while the files above, with bad values, still give a system.
    EXPECT_EQ(ParticleSystem::create("missing.plist"), nullptr);
}

TEST_F(ParticleTest, AllParticlesInOneDrawCall) {
    // Opaque red squares of 8 points that stay at the emitter.
    ParticleSystem* p = load(with(kSteady, {{"speed", plist::real(0)},
                                            {"maxParticles", plist::integer(5)},
                                            {"particleLifespan", plist::real(10)},
                                            {"emissionRate", plist::real(10)},
                                            {"startParticleSize", plist::real(8)},
                                            {"finishParticleSize", plist::real(-1)},
                                            {"finishColorRed", plist::real(1)},
                                            {"finishColorBlue", plist::real(0)},
                                            {"finishColorAlpha", plist::real(1)}}));
    p->setPositionType(ParticleSystem::PositionType::kGrouped);
    p->setPosition(Vec2(64, 40));
    m_scene->addChild(p);
    // Births at 0.1 to 0.5 s fill all five places, and the life of 10 s keeps them all alive for
    // the frame.
    p->update(0.55f);
    ASSERT_EQ(p->getParticleCount(), 5);
    // Reset right before the frame, so that only its own draw calls are counted.
    ve::gl::resetDrawCallCount();
    frame();
    EXPECT_EQ(ve::gl::drawCallCount(), 1u);
    EXPECT_EQ(p->getQuadCount(), 5u);
    // Centred on (64, 40), the squares cover 60 .. 68 by 36 .. 44: (67, 43) is just inside a
    // corner and (70, 40) two points past the right edge.
    EXPECT_TRUE(vorn::test::rgbNear(pixelAt(64, 40), kRed)) << "the squares around the emitter";
    EXPECT_TRUE(vorn::test::rgbNear(pixelAt(67, 43), kRed)) << "inside the 8-point square";
    EXPECT_TRUE(vorn::test::rgbNear(pixelAt(70, 40), kBlack)) << "outside it";
}

}  // namespace
