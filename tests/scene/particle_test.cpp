// Particle systems and emitters on the stage, advanced by the scheduler and drawn through a recording
// renderer.

#include "ImageFixture.h"

#include "core/Scheduler.h"
#include "core/Value.h"
#include "scene/ParticleSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using tarn::ParticleSystem;
using tarn::Rect;
using tarn::Value;
using Attributes = std::map<std::string, Value>;
using Emitter = ParticleSystem::Emitter;

constexpr float kTwoPi = 6.2831853f;

class Particles : public tarn_test::ImageFixture {
protected:
    void TearDown() override {
        // Off the stage, out of the scheduler.
        if (system && system->isOnStage()) {
            system->exitStage();
        }
        ImageFixture::TearDown();
    }

    // A system (its attributes, the picture of 40 x 20 unless they say otherwise) holding one
    // emitter, entered on the stage.
    std::shared_ptr<Emitter> start(Attributes systemAttributes, const Attributes& emitterAttributes) {
        if (!systemAttributes.count("filename")) {
            systemAttributes["filename"] = Value("quadrants40x20.png");
        } else if (systemAttributes["filename"].toString().empty()) {
            systemAttributes.erase("filename");
        }
        system = std::make_shared<ParticleSystem>();
        system->loadAttributes(systemAttributes);
        auto emitter = std::make_shared<Emitter>();
        emitter->loadAttributes(emitterAttributes);
        system->addChild(emitter);
        system->setup();
        system->enterStage();
        return emitter;
    }

    static void step(float dt) { tarn::Scheduler::instance().update(dt); }

    const std::vector<ParticleSystem::Particle>& particles() const { return system->getParticles(); }

    std::shared_ptr<ParticleSystem> system;
};

// A particle shrinks from its start size to its end size (through the middle one when given) and
// fades from its start colour to its end colour over its life, whatever the node's own colour.
TEST_F(Particles, SizeAndColourFollowTheParticlesAge) {
    struct Sample {
        float elapsed;
        float factor;
        float alpha;
    };
    struct Case {
        const char* name;
        Attributes attributes;
        std::vector<Sample> samples;
    };
    const Case cases[] = {
        {"from the picture's size to nothing",
         {},
         {{0.0f, 1.0f, 255}, {0.25f, 0.75f, 191}, {0.5f, 0.5f, 128}, {0.75f, 0.25f, 64}}},
        {"through a middle size",
         {{"start_size", Value("1")}, {"mid_size", Value("2")}, {"end_size", Value("0")}},
         {{0.0f, 1.0f, 255}, {0.25f, 1.5f, 191}, {0.5f, 2.0f, 128}, {0.75f, 1.0f, 64}}},
        {"camel-case names and a middle colour",
         {{"startSize", Value("2")}, {"endSize", Value("1")}, {"midColor", Value("FFFFFF00")}},
         {{0.0f, 2.0f, 255}, {0.25f, 1.75f, 128}, {0.5f, 1.5f, 0}, {0.75f, 1.25f, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.attributes, {{"once", Value("1")}, {"count", Value("1")}});
        system->setColor(tarn::Color(0x80FF0000));
        float elapsed = 0.0f;
        for (const Sample& sample : c.samples) {
            SCOPED_TRACE(sample.elapsed);
            step(sample.elapsed - elapsed);
            elapsed = sample.elapsed;
            drawFrame(system);
            ASSERT_EQ(renderer.batches.size(), 1u);
            const auto& vertices = renderer.batches[0].vertices;
            ASSERT_EQ(vertices.size(), 4u);
            const float w = 40 * sample.factor;
            const float h = 20 * sample.factor;
            EXPECT_EQ(tarn_test::positionBounds(vertices), Rect(-w / 2, -h / 2, w, h));
            for (const tarn::Vertex& vertex : vertices) {
                EXPECT_NEAR(vertex.color.alpha(), sample.alpha, 1.0);
                EXPECT_EQ(vertex.color.value & 0xFFFFFF, 0xFFFFFFu) << "never tinted";
            }
        }
        system->exitStage();
    }
}

// A rate emitter emits ahead of its rate and then waits; a burst emitter emits its whole particles
// once, at entry; a count of 0 or less emits nothing, however long it runs.
TEST_F(Particles, EmissionFollowsTheCount) {
    struct Case {
        const char* name;
        Attributes attributes;
        float dt;
        int atEntry;
        std::vector<int> perFrame;
    };
    const Case cases[] = {
        {"10 per second in quarter seconds", {{"count", Value("10")}}, 0.25f, 0, {3, 2, 3, 2, 3, 2}},
        {"10 per second in twentieths", {{"count", Value("10")}}, 0.05f, 0, {1, 0, 1, 0, 1, 0}},
        {"a rate by its other name", {{"speed", Value("4")}}, 0.5f, 0, {2, 2, 2}},
        {"a rate of 0", {{"count", Value("0")}}, 0.25f, 0, {0, 0, 0, 0}},
        {"a negative rate", {{"count", Value("-5")}}, 0.25f, 0, {0, 0, 0, 0}},
        {"a burst of 2.7", {{"count", Value("2.7")}, {"once", Value("1")}}, 0.25f, 2, {0, 0, 0}},
        {"a burst of 0", {{"count", Value("0")}, {"once", Value("yes")}}, 0.25f, 0, {0, 0}},
        {"a negative burst", {{"count", Value("-3")}, {"once", Value("1")}}, 0.25f, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attributes attributes = c.attributes;
        attributes["energy"] = Value("100");
        start({}, attributes);
        EXPECT_EQ(particles().size(), static_cast<size_t>(c.atEntry));
        std::vector<int> emitted;
        for (size_t frame = 0; frame < c.perFrame.size(); ++frame) {
            const size_t before = particles().size();
            step(c.dt);
            emitted.push_back(static_cast<int>(particles().size() - before));
        }
        EXPECT_EQ(emitted, c.perFrame);
        system->exitStage();
    }
}

// Particles need the four corners of an image to be drawn: a system without one emits nothing and
// draws nothing.
TEST_F(Particles, WithoutAFourCorneredImageNothingIsEmittedOrDrawn) {
    const char* const files[] = {"", "no-such-picture.png"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        start({{"filename", Value(file)}, {"w", Value("10")}, {"h", Value("10")}},
              {{"once", Value("1")}, {"count", Value("3")}});
        step(0.25f);
        EXPECT_TRUE(particles().empty());
        drawFrame(system);
        EXPECT_TRUE(renderer.batches.empty());
        system->exitStage();
    }
}

// A particle lives until the step that leaves it no life; one born without a life is drawn once, at
// its end look, never with sizes that are not numbers.
TEST_F(Particles, LifetimeEndsAtZero) {
    start({{"start_size", Value("1")}, {"end_size", Value("0.5")}, {"end_color", Value("FF0000FF")}},
          {{"once", Value("1")}, {"count", Value("1")}, {"energy", Value("0")}});
    drawFrame(system);
    ASSERT_EQ(renderer.batches.size(), 1u);
    EXPECT_EQ(tarn_test::positionBounds(renderer.batches[0].vertices), Rect(-10, -5, 20, 10));
    EXPECT_EQ(renderer.batches[0].vertices[0].color.value, 0xFFFF0000u);
    step(0.01f);
    EXPECT_TRUE(particles().empty());
    system->exitStage();

    start({}, {{"once", Value("1")}, {"count", Value("1")}, {"energy", Value("0.5")}});
    step(0.25f);
    EXPECT_EQ(particles().size(), 1u);
    step(0.25f);
    EXPECT_TRUE(particles().empty()) << "exactly no life left is dead";
}

// Where particles go: direction and speed, gravity along y only, radial and tangential acceleration
// together only, and spin kept within a turn either way.
TEST_F(Particles, MotionFollowsTheEmittersDraws) {
    struct Case {
        const char* name;
        Attributes attributes;
        glm::vec2 after;
    };
    const Case cases[] = {
        {"direction 90: right", {{"direction", Value("90")}, {"velocity", Value("100")}}, {50, 0}},
        {"direction 0: up the screen", {{"direction", Value("0")}, {"velocity", Value("100")}}, {0, -50}},
        {"gravity: down", {{"gravity", Value("200")}}, {0, 50}},
        {"radial alone: no effect",
         {{"radial", Value("50")},
          {"position_left", Value("10")},
          {"position_right", Value("10")},
          {"position_top", Value("0")},
          {"position_bottom", Value("0")}},
         {10, 0}},
        {"radial with tangential: away and clockwise",
         {{"radial", Value("80")},
          {"tangential", Value("40")},
          {"position_left", Value("10")},
          {"position_right", Value("10")},
          {"position_top", Value("0")},
          {"position_bottom", Value("0")}},
         {30, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attributes attributes = c.attributes;
        attributes["once"] = Value("1");
        attributes["energy"] = Value("10");
        start({}, attributes);
        step(0.5f);
        ASSERT_EQ(particles().size(), 1u);
        EXPECT_NEAR(particles()[0].position.x, c.after.x, 1e-3);
        EXPECT_NEAR(particles()[0].position.y, c.after.y, 1e-3);
        system->exitStage();
    }

    start({}, {{"once", Value("1")}, {"spin", Value("720")}, {"energy", Value("10")}});
    step(0.25f);
    EXPECT_NEAR(particles()[0].angle, kTwoPi / 2, 1e-4) << "degrees per second read as radians";
    for (int frame = 0; frame < 9; ++frame) {
        step(0.25f);
        EXPECT_LE(std::abs(particles()[0].angle), kTwoPi + 1e-4f);
    }
}

// Ranges whose minimum lies above their maximum are drawn between the two all the same.
TEST_F(Particles, RangesGivenTheWrongWayRoundStayBetweenTheirEnds) {
    start({}, {{"once", Value("1")},
               {"count", Value("50")},
               {"direction", Value("90")},
               {"velocity_min", Value("100")},
               {"velocity_max", Value("50")},
               {"energyMin", Value("3")},
               {"energyMax", Value("2")}});
    step(0.1f);
    ASSERT_EQ(particles().size(), 50u);
    float lowest = 100;
    float highest = 50;
    for (const auto& particle : particles()) {
        EXPECT_GE(particle.velocity.x, 50.0f);
        EXPECT_LE(particle.velocity.x, 100.0f);
        EXPECT_GE(particle.lifetime, 2.0f);
        EXPECT_LE(particle.lifetime, 3.0f);
        lowest = std::min(lowest, particle.velocity.x);
        highest = std::max(highest, particle.velocity.x);
    }
    EXPECT_LT(lowest, highest) << "drawn, not fixed at one end";
}

// Emission areas give the same points in every run: their engines start from the first output of a
// default-seeded engine, drawing each point's y before its x.
TEST_F(Particles, AreaPointsAreTheSameInEveryRun) {
    const Attributes rectangle{{"once", Value("1")},          {"count", Value("3")},
                               {"position_left", Value("0")}, {"position_right", Value("100")},
                               {"position_top", Value("0")},  {"position_bottom", Value("10")}};
    std::mt19937 reference(std::mt19937{}());
    std::uniform_real_distribution<float> ys(0, 10);
    std::uniform_real_distribution<float> xs(0, 100);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        start({}, rectangle);
        ASSERT_EQ(particles().size(), 3u);
        std::mt19937 engine = reference;
        for (const auto& particle : particles()) {
            const float y = ys(engine);
            const float x = xs(engine);
            EXPECT_EQ(particle.position, glm::vec2(x, y));
        }
        system->exitStage();
    }

    Attributes incomplete = rectangle;
    incomplete.erase("position_bottom");
    start({}, incomplete);
    for (const auto& particle : particles()) {
        EXPECT_EQ(particle.position, glm::vec2(0, 0)) << "no area without all four sides";
    }
}

} // namespace
