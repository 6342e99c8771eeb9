#pragma once

#include "core/EventManager.h"
#include "core/Scheduleable.h"

#include <memory>
#include <string>

namespace tarn {
class Node;
class UserManager;
} // namespace tarn

// Tells the player that progress cannot be saved, or could be lost to a second copy of the game: a
// line at the top of whatever screen is up, for a few seconds, taken along when the screen changes
// meanwhile. The user manager posts a failure once when saving stops working (disk full, data folder
// read-only) and keeps trying at every save; each such failure is shown once.
class SaveNotice : public tarn::Scheduleable {
public:
    static constexpr float kShownSeconds = 8.0f;
    static constexpr const char* kLayoutFile = "data/scenes/save_notice.xml";

    // Listens to the manager's failures from now on, until the notice is destroyed.
    explicit SaveNotice(tarn::UserManager* manager);
    ~SaveNotice() override;

    SaveNotice(const SaveNotice&) = delete;
    SaveNotice& operator=(const SaveNotice&) = delete;

    // What the player reads for a failure's reason.
    static std::string wordsFor(const std::string& reason);
    // What the player reads when nothing keeps a second copy of the game from the same profile.
    static constexpr const char* kUnguardedWords =
        "Start no second copy now: the game's folder can't be locked";

    // Shows the words for a failure's reason on the application's current scene, over everything else.
    void show(const std::string& reason);
    // Shows these words the same way.
    void tell(const std::string& words);
    // Keeps the line on top of the current scene while its time runs, then takes it away.
    void onUpdate(float dt) override;

    // The line while it shows, else null.
    const std::shared_ptr<tarn::Node>& line() const { return shown; }

private:
    void hide();

    tarn::RegistrationId registration = 0;
    std::shared_ptr<tarn::Node> shown;
    float remaining = 0.0f;
    bool scheduled = false;
};
