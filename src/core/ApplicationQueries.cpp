// The scene layer's questions to the application frame, answered by the frame's body above it.
#include "core/Application.h"

#include <atomic>

namespace tarn {

namespace {

// Set when the first application is made, before anything asks; atomic, so that a scene made on
// another thread reads them whole.
std::atomic<glm::vec2 (*)(Application&)> designSizeAnswer{nullptr};
std::atomic<std::shared_ptr<Scene> (*)()> currentSceneAnswer{nullptr};

} // namespace

glm::vec2 designSizeOf(Application& application) {
    auto answer = designSizeAnswer.load();
    return answer ? answer(application) : glm::vec2(0.0f);
}

std::shared_ptr<Scene> currentScene() {
    auto answer = currentSceneAnswer.load();
    return answer ? answer() : nullptr;
}

void answerSceneQueries(glm::vec2 (*designSize)(Application&), std::shared_ptr<Scene> (*current)()) {
    designSizeAnswer = designSize;
    currentSceneAnswer = current;
}

} // namespace tarn
