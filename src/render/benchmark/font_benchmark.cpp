// Measures building the game's font: TTFFont("data/fonts/clearsans_medium.ttf", 38), which reads the
// file, packs and draws the 256 glyphs into the atlas and reads the kerning pairs, repeated over a
// number of builds; prints the median, 90th percentile and worst build in milliseconds. Each font's
// atlas is then uploaded, and the upload time is printed the same way: through the Direct3D 9
// renderer into a real window when a display is available, otherwise through the headless back end
// (which only records the size, so that figure says little).
//
//   font_benchmark [builds=20]      (run from the repository root, where data/ lives)

#include "core/Application.h"
#include "core/benchmark/WindowBenchmark.h"
#include "platform/WindowWin.h"
#include "render/HeadlessRender.h"
#include "render/fonts/TTFFont.h"
#include "scene/ResourceCache.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kFontPath = "data/fonts/clearsans_medium.ttf";
constexpr float kFontSize = 38.0f;

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void printFigures(const char* what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const size_t ninetieth = std::min(times.size() - 1, (times.size() * 9 + 9) / 10 - 1);
    std::printf("%s: median %.2f ms, 90th percentile %.2f ms, worst %.2f ms over %zu\n", what,
                times[times.size() / 2], times[ninetieth], times.back(), times.size());
}

} // namespace

int main(int argc, char** argv) {
    long builds = 20;
    if (argc > 2 || (argc == 2 && (builds = std::strtol(argv[1], nullptr, 10)) <= 0)) {
        std::fprintf(stderr, "usage: %s [builds=20]\n", argv[0]);
        return 2;
    }
    const char* display = std::getenv("DISPLAY");
    const bool device = display != nullptr && *display != '\0';
    tarn::HeadlessRender headless;
    if (device) {
        // The window installs its renderer as the current one and the resource cache's, as in the
        // game; like the game's, it is never freed.
        static auto* application =
            new tarn_benchmark::WindowApplication(glm::vec2{640.0f, 360.0f}, "font_benchmark");
        tarn::setApplication(application);
        application->setFullscreen(false);
        static auto* window = new tarn::WindowWin(application->getWindowSize(), false);
        (void)window;
    } else {
        tarn::BaseRender::setCurrent(&headless);
        tarn::ResourceCache::instance().setRenderer(&headless);
    }

    std::vector<double> buildTimes;
    std::vector<double> uploadTimes;
    for (long build = 0; build < builds; ++build) {
        const auto started = std::chrono::steady_clock::now();
        auto font = std::make_unique<tarn::TTFFont>(kFontPath, kFontSize);
        buildTimes.push_back(millisecondsSince(started));
        if (font->isEmpty()) {
            std::fprintf(stderr, "%s could not be read (run from the repository root)\n", kFontPath);
            return 1;
        }
        const auto uploading = std::chrono::steady_clock::now();
        font->uploadTextures();
        uploadTimes.push_back(millisecondsSince(uploading));
    }
    printFigures("build (atlas and kerning)", buildTimes);
    printFigures(device ? "upload (Direct3D 9 device)" : "upload (headless back end)", uploadTimes);
    return 0;
}
