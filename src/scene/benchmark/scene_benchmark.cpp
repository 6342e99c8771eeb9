// Measures the engine's per-frame cost on a busy scene: a tree of nested containers and images (atlas
// sprites and plain rectangles), 200 images turning by repeated rotations, an animated state switch
// of the whole tree that is started again before it ends (so that every measured frame has one
// running: positions, scales, image sizes and colours all move), and a few effect nodes destroyed and
// created every frame. A frame does what the application's update does, inside the renderer's
// beginFrame and endFrame: scheduler, action manager, event dispatch, the scene's draw pass.
// Prints the CPU milliseconds per frame (median, 90th percentile and worst) and the heap allocations per
// frame (calls of the global operator new / new[], and the bytes they asked for), with the node
// count, the running actions and the draw calls per frame. The back end is the headless renderer.
// Run it from the repository root: the atlas comes from data/.
//
//   scene_benchmark [nodes=2000] [frames=300]

#include "actions/ActionManager.h"
#include "actions/RepeatAction.h"
#include "actions/RotateAction.h"
#include "core/EventManager.h"
#include "core/Scheduler.h"
#include "core/benchmark/BenchmarkSupport.h"
#include "core/benchmark/HeapCounter.h"
#include "render/HeadlessRender.h"
#include "scene/Effect.h"
#include "scene/Image.h"
#include "scene/ResourceCache.h"
#include "scene/Scene.h"

#include <glm/mat4x4.hpp>
#include <tinyxml2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <new>
#include <string>
#include <vector>

namespace {

using tarn_benchmark::HeapCounter;
using tarn_benchmark::percentile;

constexpr float kFrameTime = 1.0f / 60.0f;
constexpr int kRotatingImages = 200;
constexpr int kRowsPerPanel = 4;
constexpr int kImagesPerRow = 8;
// The switch lasts half a second and is started again every 20 frames, a third of a second.
constexpr float kSwitchTime = 0.5f;
constexpr long kSwitchPeriod = 20;
// Effects created (and as many destroyed) per frame, and the frames each one lives.
constexpr int kEffectsPerFrame = 4;
constexpr size_t kEffectLifetime = 30;
constexpr long kWarmUpFrames = 60;
const char* const kTiles[] = {"demo_tile_orange", "demo_tile_teal", "demo_tile_purple", "demo_dot"};

// The scene as a scene file would give it: panels of rows of images, each panel and row with the
// states "a" and "b"; every image but the rotating ones has them too (a node with the target state
// drops its running actions when the switch starts, which would stop a rotation).
std::string makeSceneXml(long nodeCount) {
    std::string xml = "<scene>";
    long made = 0;
    int image = 0;
    const long imageCount = nodeCount * kImagesPerRow / (kImagesPerRow + 1);
    const long spinEvery = std::max(1L, imageCount / kRotatingImages);
    int spinning = 0;
    for (int panel = 0; made < nodeCount; ++panel) {
        const std::string x = std::to_string(panel % 8 * 230);
        const std::string y = std::to_string(panel % 56 / 8 * 150);
        xml += "<container name=\"panel\" x=\"" + x + "\" y=\"" + y +
               "\" w=\"220\" h=\"140\">"
               "<state name=\"a\" x=\"" +
               x + "\" y=\"" + y +
               "\" scale=\"1\"/>"
               "<state name=\"b\" x=\"" +
               x + "\" y=\"" + std::to_string(panel % 56 / 8 * 150 + 20) + "\" scale=\"0.9\"/>";
        ++made;
        for (int row = 0; row < kRowsPerPanel && made < nodeCount; ++row) {
            const std::string rowY = std::to_string(row * 34);
            xml += "<container name=\"row\" y=\"" + rowY +
                   "\" w=\"220\" h=\"32\">"
                   "<state name=\"a\" x=\"0\" y=\"" +
                   rowY + "\"/><state name=\"b\" x=\"12\" y=\"" + rowY + "\"/>";
            ++made;
            for (int column = 0; column < kImagesPerRow && made < nodeCount; ++column, ++image, ++made) {
                const std::string place = " x=\"" + std::to_string(column * 27) + "\" w=\"24\" h=\"24\"";
                if (spinning < kRotatingImages && image % spinEvery == 0) {
                    ++spinning;
                    xml += "<image name=\"spin\" color=\"FFC040\" anchor=\"center\"" + place + "/>";
                    continue;
                }
                const std::string frame = image % 3 == 2
                                              ? std::string(" color=\"4080FF\"")
                                              : std::string(" filename=\"") + kTiles[image % 4] + "\"";
                xml += "<image name=\"tile\"" + frame + place +
                       "><state name=\"a\" w=\"24\" h=\"24\" color=\"FFFFFF\"/>"
                       "<state name=\"b\" w=\"30\" h=\"18\" color=\"C0E0FF\"/></image>";
            }
            xml += "</container>";
        }
        xml += "</container>";
    }
    return xml + "</scene>";
}

void collect(const std::shared_ptr<tarn::Node>& node, std::vector<std::shared_ptr<tarn::Node>>& out) {
    out.push_back(node);
    for (const auto& child : node->getChildren()) {
        collect(child, out);
    }
}

// An effect as the game plays one: a short-lived node with a picture in it, in the scheduler while
// it is on stage.
std::shared_ptr<tarn::Node> makeEffect(long serial) {
    auto effect = std::make_shared<tarn::Effect>();
    // As a played effect: the switches of the node it is played on pass it by.
    effect->setStateStop(true);
    effect->setPosition(static_cast<float>(serial * 37 % 1800), static_cast<float>(serial * 53 % 1000));
    effect->addChild(std::make_shared<tarn::Image>("demo_star"));
    return effect;
}

} // namespace

int main(int argc, char** argv) {
    long nodeCount = 2000;
    long frameCount = 300;
    if (!tarn_benchmark::parseCounts(argc, argv, {&nodeCount, &frameCount})) {
        std::fprintf(stderr, "usage: %s [nodes=2000] [frames=300]\n", argv[0]);
        return 2;
    }
    tarn::HeadlessRender render;
    tarn::BaseRender::setCurrent(&render);
    tarn::ResourceCache::instance().setRenderer(&render);
    if (tarn::ResourceCache::instance().loadAtlas("demo.xml").getSize().x == 0.0f) {
        std::fprintf(stderr, "no atlas at data/atlases/demo.xml: run from the repository root\n");
        return 1;
    }

    auto scene = std::make_shared<tarn::Scene>(nullptr);
    {
        tinyxml2::XMLDocument document;
        document.Parse(makeSceneXml(nodeCount).c_str());
        scene->loadChildren(document.RootElement());
    }
    scene->setup();
    scene->enterStage();

    std::vector<std::shared_ptr<tarn::Node>> nodes;
    collect(scene, nodes);
    std::vector<std::shared_ptr<tarn::Node>> panels;
    for (const auto& node : nodes) {
        if (node->getName() == "spin") {
            node->runAction(new tarn::RepeatAction(new tarn::RotateAction(360.0f, 2.0f)));
        } else if (node->getName() == "panel") {
            panels.push_back(node);
        }
    }

    std::deque<std::pair<std::shared_ptr<tarn::Node>, std::shared_ptr<tarn::Node>>> effects;
    long serial = 0;
    bool stateB = false;
    std::vector<double> times;
    std::vector<unsigned long long> allocations;
    std::vector<unsigned long long> bytes;
    unsigned drawCalls = 0;
    for (long frame = -kWarmUpFrames; frame < frameCount; ++frame) {
        const bool measured = frame >= 0;
        HeapCounter::restart(measured);
        const auto start = std::chrono::steady_clock::now();

        if ((frame + kWarmUpFrames) % kSwitchPeriod == 0) {
            stateB = !stateB;
            scene->setState(stateB ? "b" : "a", kSwitchTime);
        }
        // Effects come and go: the oldest leave the tree and are destroyed, new ones take their place.
        while (effects.size() >= kEffectLifetime * kEffectsPerFrame) {
            effects.front().first->removeChild(effects.front().second);
            effects.pop_front();
        }
        for (int i = 0; i < kEffectsPerFrame; ++i, ++serial) {
            const std::shared_ptr<tarn::Node>& parent = panels[static_cast<size_t>(serial) % panels.size()];
            std::shared_ptr<tarn::Node> effect = makeEffect(serial);
            parent->addChild(effect);
            effects.emplace_back(parent, effect);
        }

        render.beginFrame();
        render.clear(tarn::Color(0));
        render.setViewport(tarn::Rect(0, 0, 1920, 1080));
        render.setTransform(glm::mat4(1.0f));
        tarn::Scheduler::instance().update(kFrameTime);
        tarn::ActionManager::instance()->update(kFrameTime);
        tarn::EventManager::instance().dispatch();
        scene->render();
        render.endFrame();

        const auto end = std::chrono::steady_clock::now();
        HeapCounter::counting = false;
        if (measured) {
            times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            allocations.push_back(HeapCounter::allocations);
            bytes.push_back(HeapCounter::bytes);
            drawCalls = render.getDrawCalls();
        }
    }

    // Taken after the last frame, outside the measurement.
    nodes.clear();
    collect(scene, nodes);
    size_t rotating = 0;
    size_t switching = 0;
    for (const auto& node : nodes) {
        if (tarn::ActionManager::instance()->hasAction(node.get())) {
            ++(node->getName() == "spin" ? rotating : switching);
        }
    }
    auto mean = [frameCount](const std::vector<unsigned long long>& values) {
        unsigned long long total = 0;
        for (unsigned long long value : values) {
            total += value;
        }
        return static_cast<double>(total) / static_cast<double>(frameCount);
    };
    std::vector<double> allocationFigures(allocations.begin(), allocations.end());
    std::printf("%zu nodes on stage: the scene, %ld built, %zu effects of 2 nodes; %ld frames after %ld of "
                "warm-up, headless back end\n",
                nodes.size(), nodeCount, effects.size(), frameCount, kWarmUpFrames);
    std::printf("running actions at the end: %zu repeated rotations, %zu nodes in a state switch\n", rotating,
                switching);
    std::printf("frame CPU time: median %.3f ms, 90th percentile %.3f ms, worst %.3f ms\n",
                percentile(times, 0.5), percentile(times, 0.9), percentile(times, 1.0));
    std::printf("heap per frame: %.0f allocations (median %.0f), %.0f bytes\n", mean(allocations),
                percentile(allocationFigures, 0.5), mean(bytes));
    std::printf("draw calls per frame: %u\n", drawCalls);
    return 0;
}
