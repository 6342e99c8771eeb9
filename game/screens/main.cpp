// Temporary program entry: a minimal application of the game that opens its window and shows no
// scene yet. It gives way to the real entry and the game's application class once they exist.

#include "core/Application.h"
#include "core/Log.h"
#include "platform/RunLoop.h"

namespace {

class TemporaryGameApp : public tarn::Application {
public:
    glm::vec2 designSize() override { return {1920.0f, 1080.0f}; }
    std::string dataFolderName() override { return "TallyTown"; }
    std::string windowTitle() override { return "Tally Town Vadudevir"; }
    void setup() override {}
};

} // namespace

int main() {
    tarn::log("starting...");
    // Never destroyed: the run loop and the services it started keep pointing at it to the end.
    tarn::runApplication(new TemporaryGameApp());
    return 0;
}
