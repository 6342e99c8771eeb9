#pragma once

#include "audio/AudioEngine.h"
#include "audio/MusicPlayer.h"
#include "core/Config.h"
#include "core/TempFolder.h"
#include "services/ProfileFixture.h"

#include <string>

namespace tarn_test {

// A user manager and a data folder of the test's own (the engine writes its settings back to the
// manager's sources), and the engine and player of the process as a fresh start has them when the
// test ends.
class AudioTest : public ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        start();
        resetAudio();
    }

    void TearDown() override {
        resetAudio();
        tarn::Config::instance().load();
        ProfileTest::TearDown();
    }

    // Loads a configuration of the given dictionary body.
    void useConfig(const std::string& body) {
        const std::string path = folder.file("config.plist");
        writeBytes(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" +
                             body + "</dict>\n</plist>\n");
        tarn::Config::instance().load(path);
    }

    static void resetAudio() {
        tarn::AudioEngine& engine = tarn::AudioEngine::instance();
        tarn::MusicPlayer::instance().stop();
        engine.resume();
        engine.setSoundVolume(1.0f);
        engine.setMusicVolume(1.0f);
        engine.setMuteSound(false);
        engine.setMuteMusic(false);
        engine.playQueuedSamples();
        tarn::EventManager::instance().dispatch();
    }
};

} // namespace tarn_test
