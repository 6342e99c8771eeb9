// Measures the per-frame cost of many text nodes in the game's font, each bound to a data source
// through a template ("Score: {{text}}"): first with the values unchanged, so that every frame only
// submits the cached geometry, then with every value changing every frame, so that every text is
// laid out and its geometry built again. A frame does what the application's update does, inside the
// renderer's beginFrame and endFrame: scheduler, action manager, event dispatch, the draw pass.
// Prints the CPU milliseconds per frame (median, 90th percentile and worst) for both, with the draw
// calls (batches with geometry) and flushes per frame. The back end is the headless renderer. Run it
// from the repository root: the font comes from data/fonts/.
//
//   text_benchmark [texts=200] [frames=300]

#include "actions/ActionManager.h"
#include "core/DataSource.h"
#include "core/EventManager.h"
#include "core/Scheduler.h"
#include "core/Value.h"
#include "core/benchmark/BenchmarkSupport.h"
#include "render/HeadlessRender.h"
#include "render/fonts/Font.h"
#include "scene/Node.h"
#include "scene/ResourceCache.h"
#include "scene/Text.h"
#include "scene/UiDefaults.h"

#include <glm/mat4x4.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using tarn_benchmark::percentile;

constexpr float kFrameTime = 1.0f / 60.0f;
constexpr long kWarmUpFrames = 30;
const char* const kFontName = "clearsans_medium.ttf";
constexpr float kFontSize = 38.0f;

// The headless back end, also counting every flush (the empty ones too).
class CountingRender : public tarn::HeadlessRender {
public:
    void flush() override {
        ++flushes;
        HeadlessRender::flush();
    }
    void beginFrame() override {
        flushes = 0;
        HeadlessRender::beginFrame();
    }
    unsigned flushes = 0;
};

struct Figures {
    std::vector<double> times;
    unsigned drawCalls = 0;
    unsigned flushes = 0;
};

void report(const char* label, const Figures& figures) {
    std::printf("%s: frame CPU time median %.3f ms, 90th percentile %.3f ms, worst %.3f ms; "
                "%u draw calls and %u flushes per frame\n",
                label, percentile(figures.times, 0.5), percentile(figures.times, 0.9),
                percentile(figures.times, 1.0), figures.drawCalls, figures.flushes);
}

} // namespace

int main(int argc, char** argv) {
    long textCount = 200;
    long frameCount = 300;
    if (!tarn_benchmark::parseCounts(argc, argv, {&textCount, &frameCount})) {
        std::fprintf(stderr, "usage: %s [texts=200] [frames=300]\n", argv[0]);
        return 2;
    }
    CountingRender render;
    tarn::BaseRender::setCurrent(&render);
    tarn::ResourceCache::instance().setRenderer(&render);
    const std::shared_ptr<tarn::Font> font = tarn::ResourceCache::instance().getFont(kFontName, kFontSize);
    const bool defaultFont = !font || font == tarn::UiDefaults::instance().font;

    auto root = std::make_shared<tarn::Node>();
    root->setSize(glm::vec2(1920.0f, 1080.0f));
    std::vector<tarn::DataSource*> sources;
    for (long i = 0; i < textCount; ++i) {
        const std::string key = "benchmark.score." + std::to_string(i);
        tarn::DataSource* source = tarn::getDataSource(key);
        source->setValue(tarn::Value(static_cast<int>(i * 37)));
        sources.push_back(source);
        auto text = std::make_shared<tarn::Text>();
        // Without a usable font the node takes the default one at set-up.
        text->setFont(font);
        text->setTemplate("Score: {{text}}");
        text->setDataSource(key);
        text->setPosition(static_cast<float>(i % 8 * 240), static_cast<float>(i / 8 % 25 * 43 + 38));
        root->addChild(text);
    }
    root->setup();
    root->enterStage();

    auto runFrame = [&](bool change, long frame) {
        if (change) {
            for (size_t i = 0; i < sources.size(); ++i) {
                sources[i]->setValue(
                    tarn::Value(static_cast<int>((frame + 1000) * 7 + static_cast<long>(i))));
            }
        }
        render.beginFrame();
        render.clear(tarn::Color(0));
        render.setViewport(tarn::Rect(0, 0, 1920, 1080));
        render.setTransform(glm::mat4(1.0f));
        tarn::Scheduler::instance().update(kFrameTime);
        tarn::ActionManager::instance()->update(kFrameTime);
        tarn::EventManager::instance().dispatch();
        root->render();
        render.endFrame();
    };

    Figures figures[2];
    for (int phase = 0; phase < 2; ++phase) {
        const bool change = phase == 1;
        for (long frame = -kWarmUpFrames; frame < frameCount; ++frame) {
            const auto start = std::chrono::steady_clock::now();
            runFrame(change, frame);
            const auto end = std::chrono::steady_clock::now();
            if (frame >= 0) {
                figures[phase].times.push_back(
                    std::chrono::duration<double, std::milli>(end - start).count());
                figures[phase].drawCalls = render.getDrawCalls();
                figures[phase].flushes = render.flushes;
            }
        }
    }

    std::printf(
        "%ld text nodes in %s at size %.0f%s; %ld frames after %ld of warm-up each, headless back end\n",
        textCount, kFontName, static_cast<double>(kFontSize),
        defaultFont ? " (not loadable here: the default UI font stands in)" : "", frameCount, kWarmUpFrames);
    report("unchanged", figures[0]);
    report("every text changing every frame", figures[1]);
    return 0;
}
