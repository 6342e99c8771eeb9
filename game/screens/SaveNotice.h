#pragma once

#include "core/EventManager.h"
#include "core/Scheduleable.h"

#include <deque>
#include <memory>
#include <string>

namespace tarn {
class Node;
class UserManager;
} // namespace tarn

// Tells the player what the log alone would keep from them: that progress cannot be saved, that the
// players' file could not be read (and where its bytes were kept), that a second copy of the game
// could lose progress, or that a layout or font is there but cannot be read (the screen goes on
// without it). A line at the top of whatever screen is up, taken along when the screen changes
// meanwhile; what comes while a line shows waits for its turn. A line shows for a few seconds of
// screens the player can act on: the splash and the loading screen ask nothing of the player, who may
// well look away while they run, so a line told at the start (or during the loading) shows there but
// spends none of its time on them, and shows its whole time on the first screen that takes input (the
// main menu, its name question, or the resumed game). The user manager posts a failure once when
// saving stops working (disk full, data folder read-only) and keeps trying at every save; each such
// failure is shown once, and goes (shown or waiting) once a save works again. Each unreadable file is
// told once a run (UnreadableFiles).
//
// The line is built from its own layout in the game's font; where those are what cannot be read, it
// is drawn without them, in the engine's built-in face on a plain band.
class SaveNotice : public tarn::Scheduleable {
public:
    static constexpr float kShownSeconds = 8.0f;
    static constexpr const char* kLayoutFile = "data/scenes/save_notice.xml";

    // Tells what the manager could not read of the profile file; listens to the manager's failures,
    // and looks for unreadable files at every frame, from now on until the notice is destroyed.
    explicit SaveNotice(tarn::UserManager* manager);
    ~SaveNotice() override;

    SaveNotice(const SaveNotice&) = delete;
    SaveNotice& operator=(const SaveNotice&) = delete;

    // What the player reads for a failure's reason.
    static std::string wordsFor(const std::string& reason);
    // What the player reads about the profile file as the manager read it; empty when it read it whole.
    static std::string wordsForReading(const tarn::UserManager& manager);
    // What the player reads when nothing keeps a second copy of the game from the same profile.
    static constexpr const char* kUnguardedWords =
        "Start no second copy now: the game's folder can't be locked";
    // What the player reads for a file that is there but cannot be read.
    static std::string wordsForUnreadable(const std::string& path);

    // Shows the words for a failure's reason on the application's current scene, over everything else.
    void show(const std::string& reason);
    // The same, for a reason known before anything is saved (the data folder cannot hold files): the
    // failure of the first save that follows is this one, and is not told again.
    void showAtStart(const std::string& reason);
    // Shows these words the same way: at once when no line shows, else after the lines before them.
    // Words that show or wait already are not told twice.
    void tell(const std::string& words);
    // Tells of the files found unreadable since the last frame; keeps the line on top of the current
    // scene while its time runs, then takes it away and shows the next. The frame's time counts when
    // the screen up through it took input.
    void onUpdate(float dt) override;
    // Every frame while a line shows; otherwise nothing is due until a frame runs for another reason
    // (unreadable files are met only while something is read, in a frame or on the loading thread,
    // whose screen runs frames).
    float secondsUntilDue() const override;

    // The line while it shows, else null.
    const std::shared_ptr<tarn::Node>& line() const { return shown; }
    // The words of the line while it shows, else empty.
    const std::string& words() const { return shownWords; }

private:
    // A save worked after failures: the lines that told of them are no longer true.
    void dropFailures();
    void showNow(const std::string& words);
    void showNext();
    void hide();
    // Puts the line over the current scene's other children.
    void attach();
    // The line of the layout, or null when the layout or its font cannot show the words.
    static std::shared_ptr<tarn::Node> lineFromLayout(const std::string& words);
    static std::shared_ptr<tarn::Node> builtInLine(const std::string& words);

    tarn::RegistrationId registration = 0;
    tarn::RegistrationId worksAgainRegistration = 0;
    // A file this run does not save over is told at the start; its save's failure says the same.
    std::string toldAtStart;
    // showAtStart told that saving cannot work, and no save has failed or worked since.
    bool failureToldAtStart = false;
    std::shared_ptr<tarn::Node> shown;
    std::string shownWords;
    std::deque<std::string> waiting;
    // The line's time still to run on screens that take input.
    float remaining = 0.0f;
    // The screen up at the last frame (or when the notice was made) took input: the time up to the
    // next frame counts.
    bool screenTookInput = false;
};
