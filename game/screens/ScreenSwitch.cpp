#include "screens/ScreenSwitch.h"

#include "core/Application.h"
#include "core/Scheduleable.h"
#include "core/Scheduler.h"
#include "scene/ResourceCache.h"
#include "scene/Scene.h"

#include <cstdint>
#include <utility>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <vector>

namespace {

class ReplacedScreens : public tarn::Scheduleable {
public:
    static ReplacedScreens& instance() {
        // Never freed, like the engine's singletons: screens must not be destroyed at process exit.
        static ReplacedScreens* screens = new ReplacedScreens();
        return *screens;
    }

    void keep(std::shared_ptr<tarn::Scene> screen) {
        if (screens.empty()) {
            tarn::Scheduler::instance().add(this);
        }
        screens.push_back(std::move(screen));
    }

    void onUpdate(float) override {
        tarn::Scheduler::instance().remove(this);
        // Taken out first: a screen's destruction may replace a screen again.
        std::vector<std::shared_ptr<tarn::Scene>> released;
        released.swap(screens);
        released.clear();
        // The layouts nobody asked for since the screen that went was set up were its own (or older
        // screens'): the screen now current read its own while it was made, and a document asked for
        // since, while playing, stays.
        tarn::ResourceCache& cache = tarn::ResourceCache::instance();
        cache.forgetDocumentsUnusedSince(requestsWhenSetUp);
        requestsWhenSetUp = cache.documentRequests();
#if defined(__GLIBC__)
        // What only the old screen used lies freed among what the new one holds: the allocator keeps
        // such pages for itself unless asked to hand them back, so a game that goes through every
        // screen would keep the sum of their peaks.
        malloc_trim(0);
#endif
    }

private:
    std::vector<std::shared_ptr<tarn::Scene>> screens;
    // The cache's count of document requests when the screen now current was set up (0: none yet).
    std::uint64_t requestsWhenSetUp = 0;
};

} // namespace

void switchScreen(tarn::Application* application, std::shared_ptr<tarn::Scene> next) {
    if (!application || !next) {
        return;
    }
    if (std::shared_ptr<tarn::Scene> current = application->getScene()) {
        ReplacedScreens::instance().keep(std::move(current));
    }
    application->setScene(std::move(next));
}
