/*
 * Spawns, moves and draws short-lived textured quads. An emitter sits somewhere below a system in
 * the node tree, turns its count into whole particles and pushes them, with randomly drawn motion
 * values, into the list of the nearest system above it. The system ages, moves and erases them in
 * its update, and draw() rebuilds each quad from the share of life left. Both are registered with
 * the Scheduler between entering and leaving the stage, except an emitter marked once, which emits
 * a single burst on entering.
 */
#include "scene/ParticleSystem.h"

#include "core/Log.h"
#include "core/Scheduler.h"
#include "core/Value.h"
#include "render/BaseRender.h"
#include "render/Render.h"
#include "scene/ResourceCache.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace tarn {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 2.0f * kPi;
constexpr float kRadiansPerDegree = kTwoPi / 360.0f;

// The seed of every area's engine: the first output of a default-seeded engine, which is what a
// random device over that engine would hand out. The standard library here has no such device.
std::mt19937::result_type areaSeed() {
    std::mt19937 defaultEngine;
    return defaultEngine();
}

// One output of the engine as a float in [0, 1), as the standard uniform distribution makes it.
float unitDraw(std::mt19937& engine) {
    // The cast to float can round up: the largest output, 4294967295, becomes 4294967296 and so
    // gives exactly 1.0. The next line turns that into the float just below 1, which keeps the
    // range open at the top.
    const float u = static_cast<float>(engine()) * 0x1p-32f;
    return u < 1.0f ? u : std::nextafter(1.0f, 0.0f);
}

// The particles a count asks for, truncated towards zero; none for a count of 0 or less or one that
// is not a number.
int wholeParticles(float count) {
    return count >= 1.0f ? static_cast<int>(count) : 0;
}

// Applies a range attribute: the plain name sets both ends, a suffixed name one of them.
bool readRange(const std::string& key, const Value& value, const char* name, float& low, float& high) {
    const std::string plain(name);
    if (key == plain) {
        low = high = value.asFloat();
    } else if (key == plain + "_min" || key == plain + "Min") {
        low = value.asFloat();
    } else if (key == plain + "_max" || key == plain + "Max") {
        high = value.asFloat();
    } else {
        return false;
    }
    return true;
}

} // namespace

// ---- Areas --------------------------------------------------------------------------------------

ParticleSystem::Emitter::Area::Area() : engine(areaSeed()) {}

ParticleSystem::Emitter::RectangleArea::RectangleArea(float left, float right, float top, float bottom)
    : left(left), right(right), top(top), bottom(bottom) {}

// All areas start from the same seed, so two areas with the same sides yield the same points in
// the same order. Drawing x before y would change that series.
glm::vec2 ParticleSystem::Emitter::RectangleArea::generate() {
    const float y = top + unitDraw(engine) * (bottom - top);
    const float x = left + unitDraw(engine) * (right - left);
    return glm::vec2(x, y);
}

// ---- Emitter ------------------------------------------------------------------------------------

ParticleSystem::Emitter::Emitter()
    : engine(static_cast<std::mt19937::result_type>(std::clock()) +
             static_cast<std::mt19937::result_type>(std::rand())) {
    setCenterParent(true);
}

ParticleSystem::Emitter::~Emitter() = default;

void ParticleSystem::Emitter::loadAttributes(const std::map<std::string, Value>& attributes) {
    Node::loadAttributes(attributes);
    // The map hands out its keys in sorted order, so velocity comes before velocity_min and
    // velocity_max: the plain name sets both ends first and a suffixed name then replaces one. In
    // the same way speed comes after count and wins over it.
    for (const auto& attribute : attributes) {
        const std::string& key = attribute.first;
        const Value& value = attribute.second;
        if (key == "direction") {
            direction = value.asFloat() * kRadiansPerDegree;
        } else if (key == "spread") {
            spread = value.asFloat() * kRadiansPerDegree;
        } else if (key == "count" || key == "speed") {
            count = value.asFloat();
        } else if (key == "once") {
            once = value.asBool();
        } else {
            (void)(readRange(key, value, "velocity", speedMin, speedMax) ||
                   readRange(key, value, "energy", energyMin, energyMax) ||
                   readRange(key, value, "gravity", gravityMin, gravityMax) ||
                   readRange(key, value, "radial", radialMin, radialMax) ||
                   readRange(key, value, "tangential", tangentialMin, tangentialMax) ||
                   readRange(key, value, "spin", spinMin, spinMax));
        }
    }
    // The rectangle needs all four sides: when one is missing the function returns and area stays
    // what it was, so code added after the loop would run only for a full set.
    const char* const sides[] = {"position_left", "position_right", "position_top", "position_bottom"};
    float rectangle[4] = {};
    for (int side = 0; side < 4; ++side) {
        auto found = attributes.find(sides[side]);
        if (found == attributes.end()) {
            return;
        }
        rectangle[side] = found->second.asFloat();
    }
    area = std::make_unique<RectangleArea>(rectangle[0], rectangle[1], rectangle[2], rectangle[3]);
}

// loadAttributes() keeps spin in degrees, unlike direction and spread, which it converts at once.
// The particles turn in radians, so this has to run before emit() draws a spin.
void ParticleSystem::Emitter::onSetup() {
    spinMin *= kRadiansPerDegree;
    spinMax *= kRadiansPerDegree;
}

// Clearing timeCarried keeps an earlier stay on the stage from shifting the schedule of this one.
// An emitter marked once bursts at every entry, so its system must already be among its ancestors
// and able to show its picture.
void ParticleSystem::Emitter::onEnterStage() {
    timeCarried = 0.0f;
    if (once) {
        emit(wholeParticles(count));
    } else {
        Scheduler::instance().add(this);
    }
}

void ParticleSystem::Emitter::onExitStage() {
    if (!once) {
        Scheduler::instance().remove(this);
    }
}

void ParticleSystem::Emitter::onUpdate(float dt) {
    if (once) {
        return;
    }
    // A rate of 0 or less owes nothing; the schedule below would divide by it.
    if (!(count > 0.0f)) {
        return;
    }
    // Particles are made ahead of time and timeCarried goes into debt for them. With a count of 10
    // and a dt of 0.016, 0.16 rounds up to 1 particle and timeCarried becomes 0.016 - 0.1 =
    // -0.084. The next updates owe nothing until the sum is above 0 again, so the mean rate stays
    // at 10.
    const float carried = timeCarried + dt;
    const float owed = std::ceil(carried * count);
    if (owed > 0.0f) {
        emit(wholeParticles(owed));
    }
    timeCarried = carried - owed / count;
}

float ParticleSystem::Emitter::uniform(float low, float high) {
    if (low == high) {
        return low;
    }
    return low + unitDraw(engine) * (high - low);
}

// A system once found is kept, but a miss is not, so the ancestors are searched again at the next
// emit().
ParticleSystem* ParticleSystem::Emitter::findSystem() {
    if (!system) {
        for (std::shared_ptr<Node> ancestor = getParent(); ancestor; ancestor = ancestor->getParent()) {
            if (auto* found = dynamic_cast<ParticleSystem*>(ancestor.get())) {
                system = found;
                break;
            }
        }
    }
    return system;
}

void ParticleSystem::Emitter::emit(int particleCount) {
    if (particleCount <= 0) {
        return;
    }
    ParticleSystem* target = findSystem();
    if (!target) {
        log("emit called on ParticleEmitter without ParticleSystem");
        return;
    }
    // Without four corners there is no quad to move and size.
    if (!target->canShowParticles()) {
        return;
    }
    for (int made = 0; made < particleCount; ++made) {
        Particle particle;
        particle.mesh = target->image.getMesh();
        if (area) {
            particle.position = area->generate();
        }
        // The spread reaches to either side: a direction of 0 and a spread of 30 degrees give
        // angles from -30 to 30.
        const float angle = uniform(direction - spread, direction + spread);
        const float speed = uniform(speedMin, speedMax);
        const float gravity = uniform(gravityMin, gravityMax);
        particle.tangential = uniform(tangentialMin, tangentialMax);
        particle.radial = uniform(radialMin, radialMax);
        particle.lifetime = uniform(energyMin, energyMax);
        particle.spin = uniform(spinMin, spinMax);
        // An angle of 0 points up the screen, as y grows downwards: sin 0 = 0 and -cos 0 = -1 give
        // (0, -speed). 90 degrees gives (speed, 0), to the right.
        particle.velocity = glm::vec2(std::sin(angle) * speed, -std::cos(angle) * speed);
        particle.acceleration = glm::vec2(0.0f, gravity);
        particle.angle = 0.0f;
        particle.lifeLeft = particle.lifetime;
        target->particles.push_back(std::move(particle));
    }
}

// ---- System -------------------------------------------------------------------------------------

ParticleSystem::ParticleSystem() = default;

ParticleSystem::~ParticleSystem() = default;

void ParticleSystem::loadAttributes(const std::map<std::string, Value>& attributes) {
    Node::loadAttributes(attributes);
    for (const auto& attribute : attributes) {
        const std::string& key = attribute.first;
        const Value& value = attribute.second;
        if (key == "filename") {
            image = ResourceCache::instance().getFrame(value.toString());
            // Makes the next setup() or render() run onSetup() again, which uploads the texture of
            // the new picture.
            isSetUp = false;
        } else if (key == "start_size" || key == "startSize") {
            startSize = value.asFloat();
        } else if (key == "mid_size" || key == "midSize") {
            midSize = value.asFloat();
            hasMidSize = true;
        } else if (key == "end_size" || key == "endSize") {
            endSize = value.asFloat();
        } else if (key == "start_color" || key == "startColor") {
            startColor.parseHex(value.toString());
        } else if (key == "mid_color" || key == "midColor") {
            midColor.parseHex(value.toString());
            hasMidColor = true;
        } else if (key == "end_color" || key == "endColor") {
            endColor.parseHex(value.toString());
        }
    }
}

void ParticleSystem::onSetup() {
    image.uploadTexture();
    // One side of 0 is enough to take both from the picture: 50 by 0 becomes the picture's own
    // size. A size already set stays when another picture is loaded.
    if (size.x == 0.0f || size.y == 0.0f) {
        setSize(image.getSize());
    }
}

void ParticleSystem::onEnterStage() {
    Scheduler::instance().add(this);
}

void ParticleSystem::onExitStage() {
    Scheduler::instance().remove(this);
}

bool ParticleSystem::canShowParticles() const {
    // A picture that failed to load is kept as a frame without area, which shows nothing either.
    return image.getMesh().vertices.size() >= 4 && image.getSize().x > 0.0f && image.getSize().y > 0.0f;
}

void ParticleSystem::onUpdate(float dt) {
    bool anyDied = false;
    for (Particle& particle : particles) {
        particle.lifeLeft -= dt;
        if (particle.lifeLeft <= 0.0f) {
            anyDied = true;
            continue;
        }
        // The velocity changes first and the position below uses the new value. Dead particles
        // have skipped this and are erased after the loop, since erasing here would upset the
        // iteration.
        particle.velocity += particle.acceleration * dt;
        if (particle.spin != 0.0f) {
            particle.angle += particle.spin * dt;
            if (particle.angle > kTwoPi) {
                particle.angle -= kTwoPi;
            } else if (particle.angle < -kTwoPi) {
                particle.angle += kTwoPi;
            }
        }
        // Both or neither; at the origin itself there is no direction to push along.
        const float distance = glm::length(particle.position);
        if (particle.radial != 0.0f && particle.tangential != 0.0f && distance > 0.0f) {
            // The tangent is the outward direction turned by a quarter: at (3, 4) the distance is
            // 5, outward is (0.6, 0.8) and the tangent (-0.8, 0.6). A positive tangential value
            // therefore pushes clockwise on the screen.
            const glm::vec2 outward = particle.position / distance;
            particle.velocity +=
                (particle.radial * outward + particle.tangential * glm::vec2(-outward.y, outward.x)) * dt;
        }
        particle.position += particle.velocity * dt;
    }
    if (anyDied) {
        particles.erase(std::remove_if(particles.begin(), particles.end(),
                                       [](const Particle& particle) { return particle.lifeLeft <= 0.0f; }),
                        particles.end());
    }
}

float ParticleSystem::remaining(const Particle& particle) {
    // A particle born without a life is at its end from the start.
    return particle.lifetime > 0.0f ? particle.lifeLeft / particle.lifetime : 0.0f;
}

// Here t is the share of life left, so it runs from 1 at birth down to 0. With start 1, middle 3
// and end 0, t = 0.75 gives 3 + 0.25 * 2 * (1 - 3) = 2 and t = 0.25 gives 3 * 2 * 0.25 = 1.5; both
// branches meet at 3 for t = 0.5.
float ParticleSystem::sizeFactorAt(float t) const {
    if (!hasMidSize) {
        return endSize + t * (startSize - endSize);
    }
    if (t >= 0.5f) {
        return midSize + (t - 0.5f) * 2.0f * (startSize - midSize);
    }
    return endSize + (midSize - endSize) * 2.0f * t;
}

// The weight grows as t falls, since t counts the life left. With a middle colour each half of the
// life has its own blend from 0 to 1: t = 0.75 and t = 0.25 both give a weight of 0.5, the first
// between start and middle, the second between middle and end.
Color ParticleSystem::colorAt(float t) const {
    Color result;
    if (!hasMidColor) {
        result.lerp(startColor, endColor, 1.0f - t);
    } else if (t >= 0.5f) {
        result.lerp(startColor, midColor, 1.0f - (t - 0.5f) * 2.0f);
    } else {
        result.lerp(midColor, endColor, 1.0f - 2.0f * t);
    }
    return result;
}

void ParticleSystem::draw() {
    if (!canShowParticles()) {
        return;
    }
    Render* renderer = BaseRender::current();
    renderer->bindTexture(image.getTexture());
    // White replaces the colour multiplied up by this node and its ancestors, so the particles
    // show their own tints; the pop after the loop restores it.
    renderer->pushColor();
    renderer->setColor(Color(0xFFFFFFFF));
    for (Particle& particle : particles) {
        const float t = remaining(particle);
        const float factor = sizeFactorAt(t);
        const Color tint = colorAt(t);
        const float halfWidth = factor * size.x / 2.0f;
        const float halfHeight = factor * size.y / 2.0f;
        // Clockwise from the top left, around the particle's own middle so that it turns in place.
        // The order has to match the first four vertices of the picture's mesh, because only their
        // x, y and color are rewritten below.
        const glm::vec2 corners[4] = {{-halfWidth, -halfHeight},
                                      {halfWidth, -halfHeight},
                                      {halfWidth, halfHeight},
                                      {-halfWidth, halfHeight}};
        const float cosine = std::cos(particle.angle);
        const float sine = std::sin(particle.angle);
        for (int corner = 0; corner < 4; ++corner) {
            glm::vec2 point = corners[corner];
            if (particle.angle != 0.0f) {
                point = glm::vec2(point.x * cosine - point.y * sine, point.x * sine + point.y * cosine);
            }
            Vertex& vertex = particle.mesh.vertices[corner];
            vertex.x = point.x + particle.position.x;
            vertex.y = point.y + particle.position.y;
            vertex.color = tint;
        }
        renderer->drawVertexData(particle.mesh);
    }
    renderer->popColor();
}

} // namespace tarn
