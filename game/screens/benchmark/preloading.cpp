// Preloading: the loading screen's own worker against the same list loaded and uploaded serially on
// the main thread (wall time of each, median of the runs after one of warm-up; the frame and document
// caches emptied before each load, the ways' order alternating from round to round; each must load
// the whole list). The loading screen's main thread updates at 60 frames per second as in the game,
// and again unpaced; the serial load also runs on a thread of its own, which tells the cost of the
// hand-over from that of the thread.

#include "screens/benchmark/ScreensBenchmark.h"

#include "core/Value.h"
#include "scene/ResourceCache.h"
#include "screens/LoadScene.h"

#include <thread>
#include <vector>

namespace screens_benchmark {

// One load of the preloading list, serially on this thread: each entry read, decoded and uploaded.
// The entries that gave a picture.
uint32_t preloadSerially() {
    tarn::ResourceCache& cache = tarn::ResourceCache::instance();
    const tarn::Value list = tarn::Value::fromPlistFile(cache.resolvePath(LoadScene::kPreloadPath));
    const std::string atlasPrefix = LoadScene::kAtlasPrefix;
    uint32_t loaded = 0;
    for (size_t index = 0; index < list.size(); ++index) {
        const std::string entry = list.at(index).toString();
        tarn::SpriteFrame frame = entry.compare(0, atlasPrefix.size(), atlasPrefix) == 0
                                      ? cache.loadAtlas(entry.substr(atlasPrefix.size()))
                                      : cache.getFrame(entry);
        frame.uploadTexture();
        loaded += frame.getSize().x > 0.0f ? 1 : 0;
    }
    return loaded;
}

// One load through the loading screen: its worker decodes, this thread takes and uploads what it
// hands over, updating once per 1/60 s frame as in the game, or as fast as it can.
uint32_t preloadOnWorker(TidesApp* application, bool paced) {
    auto screen = std::make_shared<LoadScene>(application);
    Clock::time_point next = Clock::now();
    screen->onEnterStage();
    while (screen->getDoneCount() < screen->getItemCount()) {
        if (paced) {
            next += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next);
        }
        screen->onUpdate(kPlayFrame);
    }
    screen->onExitStage();
    return screen->getItemCount();
}

int preloading(long runs) {
    RecordingRender render;
    tarn::ResourceCache& cache = tarn::ResourceCache::instance();
    cache.setRenderer(&render);
    tarn::BaseRender::setCurrent(&render);
    // For its search folders only: the players are never read, so the screen never moves on.
    auto* application = new TidesApp();
    tarn::setApplication(application);
    const char* const ways[] = {"loading screen's worker, main thread at 60 frames/s",
                                "loading screen's worker, main thread unpaced", "serially on the main thread",
                                "serially on a thread of its own, joined"};
    constexpr int kWays = 4;
    std::vector<double> times[kWays];
    uint32_t loaded[kWays] = {};
    // The first round warms the disk cache and is not counted (the short form, --check, whose times
    // say nothing, has none: each way loads the list once). The order of the ways alternates from one
    // round to the next, so that none always follows the same one.
    for (long run = gameTimeToMenu ? 0 : -1; run < runs; ++run) {
        for (int step = 0; step < kWays; ++step) {
            const int way = run % 2 == 0 ? step : kWays - 1 - step;
            cache.clearFrames();
            cache.clearXmlCache();
            const Clock::time_point start = Clock::now();
            if (way < 2) {
                loaded[way] = preloadOnWorker(application, way == 0);
            } else if (way == 2) {
                loaded[way] = preloadSerially();
            } else {
                std::thread([&loaded, way] { loaded[way] = preloadSerially(); }).join();
            }
            const double ms = secondsSince(start) * 1000.0;
            if (run >= 0) {
                times[way].push_back(ms);
            }
        }
    }
    const uint32_t items = loaded[0];
    for (int way = 0; way < kWays; ++way) {
        if (loaded[way] == 0 || loaded[way] != items) {
            std::fprintf(out, "preloading: %s loaded %u entries, the loading screen %u\n", ways[way],
                         loaded[way], items);
            return 1;
        }
    }
    std::fprintf(out, "preloading %u entries, %ld runs (wall time):\n", items, runs);
    for (int way = 0; way < kWays; ++way) {
        std::fprintf(out, "  %-52s median %7.1f ms (min %.1f, max %.1f)\n", ways[way],
                     percentile(times[way], 0.5), percentile(times[way], 0.0), percentile(times[way], 1.0));
    }
    return 0;
}
} // namespace screens_benchmark
