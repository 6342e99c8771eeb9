// Temporary program entry: a minimal application of the game that starts on the play screen (an
// endless board), from which the demo screen is a button away. It gives way to the real entry, the
// game's application class and its screens once they exist.

#include "core/Application.h"
#include "core/Log.h"
#include "core/ResourceCache.h"
#include "platform/RunLoop.h"
#include "scene/UiDefaults.h"
#include "services/UserManager.h"
#include "screens/PlayScene.h"

#include <memory>

namespace {

class TemporaryGameApp : public tarn::Application {
public:
    glm::vec2 designSize() override { return {1920.0f, 1080.0f}; }
    std::string dataFolderName() override { return "TallyTown"; }
    std::string windowTitle() override { return "Tally Town Vadudevir"; }
    void setup() override {
        // Text that names no font of its own is written in the game's font.
        tarn::UiDefaults::instance().setFont(tarn::ResourceCache::instance().getFont("clearsans_medium.ttf", 38.0f));
        // The screens that let a player give a name come later; until then the first run makes one, so
        // that the settings on the demo screen and the best score of the board are kept.
        tarn::UserManager* players = tarn::UserManager::instance();
        if (players->getSelectedUser() == nullptr && players->users.empty()) {
            players->addUser("Player");
        }
        // The effects that buttons play draw from the effects atlas.
        tarn::ResourceCache::instance().loadAtlas("effects.xml");
        updateProjection();
        setScene(std::make_shared<PlayScene>(this));
    }
};

} // namespace

int main() {
    tarn::log("starting...");
    // Never destroyed: the run loop and the services it started keep pointing at it to the end.
    tarn::runApplication(new TemporaryGameApp());
    return 0;
}
