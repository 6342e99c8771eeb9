#pragma once

#include "core/Color.h"
#include "render/SpriteFrame.h"
#include "render/VertexData.h"
#include "scene/Node.h"

#include <glm/vec2.hpp>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tarn {

class Value;

// A node that owns particles, moves them every frame while on the stage and draws each as a copy of
// its particle image, sized and coloured by the particle's age. Emitter nodes inside it make the
// particles. Particles live in the system's own drawing space (origin at its top-left) and are never
// tinted by the node's colour or its ancestors'.
class ParticleSystem : public virtual Node {
public:
    struct Particle {
        float lifetime = 0.0f;
        // Dead at 0 or below.
        float lifeLeft = 0.0f;
        // Radians.
        float angle = 0.0f;
        glm::vec2 position{0.0f};
        glm::vec2 velocity{0.0f};
        // x stays 0; y is the particle's gravity.
        glm::vec2 acceleration{0.0f};
        // Away from the system's origin.
        float radial = 0.0f;
        // At a right angle to the radial direction, clockwise on the screen.
        float tangential = 0.0f;
        // Radians per second.
        float spin = 0.0f;
        // A copy of the image's mesh whose first four vertices are rewritten at each drawing.
        VertexData mesh;
    };

    // Makes particles in the nearest particle system above it, at a steady rate or as one burst when
    // it enters the stage. Its own position plays no part: particles start at a random point of its
    // area, or at the system's origin without one.
    class Emitter : public virtual Node {
    public:
        // A place particles start at, drawn from an engine of the area's own.
        class Area {
        public:
            Area();
            virtual ~Area() = default;
            virtual glm::vec2 generate() = 0;

        protected:
            std::mt19937 engine;
        };

        // A point uniform in the rectangle: y drawn first, then x.
        class RectangleArea : public Area {
        public:
            RectangleArea(float left, float right, float top, float bottom);
            glm::vec2 generate() override;

            float left;
            float right;
            float top;
            float bottom;
        };

        Emitter();
        ~Emitter() override;

        // The node's attributes, then the emission parameters: angles in degrees, ranges as a plain
        // name for both ends or "_min"/"Min" and "_max"/"Max" for one; a complete "position_*"
        // rectangle replaces the area.
        void loadAttributes(const std::map<std::string, Value>& attributes) override;
        // Spin turns from degrees into radians per second.
        void onSetup() override;
        // Starts the schedule again; a burst emitter emits its whole burst now.
        void onEnterStage() override;
        void onExitStage() override;
        // Emits what the rate owes for the frame.
        void onUpdate(float dt) override;

        // Appends that many new particles to the system; nothing for a count of 0 or less, without a
        // system, or when the system has no four-cornered image to give them.
        void emit(int count);

        const Area* getArea() const { return area.get(); }
        float getCount() const { return count; }
        bool isOnce() const { return once; }

    private:
        // One value in [low, high): low + U × (high − low), U from one output of the engine. Written
        // out rather than through std::uniform_real_distribution, which requires low ≤ high.
        float uniform(float low, float high);
        ParticleSystem* findSystem();

        std::mt19937 engine;
        float direction = 0.0f;
        float spread = 0.0f;
        float speedMin = 0.0f;
        float speedMax = 0.0f;
        float energyMin = 1.0f;
        float energyMax = 1.0f;
        float gravityMin = 0.0f;
        float gravityMax = 0.0f;
        float radialMin = 0.0f;
        float radialMax = 0.0f;
        float tangentialMin = 0.0f;
        float tangentialMax = 0.0f;
        float spinMin = 0.0f;
        float spinMax = 0.0f;
        bool once = false;
        // Particles per second, or the burst size.
        float count = 1.0f;
        // The schedule's remainder; negative after an emission, which runs ahead of the rate.
        float timeCarried = 0.0f;
        std::unique_ptr<Area> area;
        // Found at the first emission; the emitter stays inside it for as long as it lives.
        ParticleSystem* system = nullptr;
    };

    ParticleSystem();
    ~ParticleSystem() override;

    // The node's attributes, then "filename", the sizes and the colours.
    void loadAttributes(const std::map<std::string, Value>& attributes) override;
    // Uploads the image; a node without a width or a height takes the image's size.
    void onSetup() override;
    void onEnterStage() override;
    // The particles stay, frozen, while the system is off the stage.
    void onExitStage() override;
    void draw() override;
    // Ages, accelerates and moves every particle, then drops the dead.
    void onUpdate(float dt) override;

    // Whether the image has the four corners a particle's quad is made of, and a picture.
    bool canShowParticles() const;
    const std::vector<Particle>& getParticles() const { return particles; }
    const SpriteFrame& getImage() const { return image; }

private:
    friend class Emitter;

    // The age of a particle as drawn: 1 at birth, falling to 0.
    static float remaining(const Particle& particle);
    float sizeFactorAt(float t) const;
    Color colorAt(float t) const;

    SpriteFrame image;
    std::vector<Particle> particles;
    float startSize = 1.0f;
    float endSize = 0.0f;
    float midSize = 0.0f;
    bool hasMidSize = false;
    Color startColor{0xFFFFFFFF};
    Color midColor;
    bool hasMidColor = false;
    Color endColor{0x00FFFFFF};
};

} // namespace tarn
