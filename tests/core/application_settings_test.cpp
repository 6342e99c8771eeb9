// The player's settings reach the window's mode and the audio engine before the window opens, and
// follow every later change both ways.

#include "audio/AudioFixture.h"

#include "audio/AudioEngine.h"
#include "core/Application.h"
#include "core/DataSource.h"
#include "core/Value.h"
#include "platform/Platform.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace {

using tarn::AudioEngine;
using tarn::Value;

class SettingsApp : public tarn::Application {
public:
    glm::vec2 designSize() override { return {1920.0f, 1080.0f}; }
    void setup() override {}
};

// One selected player whose settings are the given plist entries.
std::string onePlayer(const std::string& settings) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "<key>selected_user_name</key><string>p</string>\n"
           "<key>users</key><array><dict><key>name</key><string>p</string>\n" +
           settings + "</dict></array>\n</dict>\n</plist>\n";
}

class ApplicationSettingsTest : public tarn_test::AudioTest {
protected:
    // Starts as the game does: the profile file as it is now, then beforeRun.
    std::unique_ptr<SettingsApp> startGame() {
        start();
        auto app = std::make_unique<SettingsApp>();
        app->beforeRun();
        return app;
    }

    // The selected player's setting as the file on disk holds it.
    Value stored(const std::string& key) const {
        Value document = Value::fromPlistFile(usersFile());
        return document.get("users").at(0).get(key);
    }
};

TEST_F(ApplicationSettingsTest, FullscreenSwitchIsKeptInTheProfileForTheNextStart) {
    tarn::Platform& platform = tarn::Platform::instance();
    tarn_test::writeBytes(usersFile(), onePlayer(""));
    platform.setFullscreen(false);
    {
        std::unique_ptr<SettingsApp> app = startGame();
        EXPECT_TRUE(app->isFullscreen()) << "a player without the setting gets the default";
        EXPECT_TRUE(platform.isFullscreen());
        app->setFullscreen(false);
        deliver();
        EXPECT_FALSE(platform.isFullscreen());
        EXPECT_EQ(stored("fullscreen"), Value(false));
    }

    platform.setFullscreen(true);
    std::unique_ptr<SettingsApp> next = startGame();
    EXPECT_FALSE(next->isFullscreen());
    EXPECT_FALSE(platform.isFullscreen()) << "the window opens in a window";

    // A change of the setting (a menu's switch) reaches the application too.
    manager->getDataSource("@settings.fullscreen")->setValue(Value(true));
    deliver();
    EXPECT_TRUE(next->isFullscreen());
    EXPECT_TRUE(platform.isFullscreen());
    EXPECT_EQ(stored("fullscreen"), Value(true));
}

TEST_F(ApplicationSettingsTest, SoundSettingsReachTheEngineBeforeTheWindowOpens) {
    tarn_test::writeBytes(usersFile(), onePlayer("<key>sound_volume</key><real>0.3</real>\n"
                                                 "<key>music_volume</key><real>0.6</real>\n"
                                                 "<key>mute_sound</key><true/>\n"
                                                 "<key>mute_music</key><true/>\n"));
    std::unique_ptr<SettingsApp> app = startGame();
    AudioEngine& engine = AudioEngine::instance();
    EXPECT_FLOAT_EQ(engine.soundVolume(), 0.3f);
    EXPECT_FLOAT_EQ(engine.musicVolume(), 0.6f);
    EXPECT_TRUE(engine.isSoundMuted());
    EXPECT_TRUE(engine.isMusicMuted());
    EXPECT_EQ(engine.effectiveMusicVolume(), 0.0f);
}

// A hand-edited file: values of the wrong kind and a volume that is not a number give the defaults.
TEST_F(ApplicationSettingsTest, UnusableSettingsInTheFileGiveTheDefaults) {
    tarn_test::writeBytes(usersFile(), onePlayer("<key>sound_volume</key><string>loud</string>\n"
                                                 "<key>music_volume</key><real>nan</real>\n"
                                                 "<key>mute_music</key><string>yes</string>\n"
                                                 "<key>fullscreen</key><dict/>\n"));
    AudioEngine& engine = AudioEngine::instance();
    engine.setSoundVolume(0.5f);
    engine.setMusicVolume(0.5f);
    engine.setMuteMusic(true);
    tarn::Platform::instance().setFullscreen(false);
    std::unique_ptr<SettingsApp> app;
    ASSERT_NO_THROW(app = startGame());
    deliver();
    EXPECT_FLOAT_EQ(engine.soundVolume(), 1.0f);
    EXPECT_FLOAT_EQ(engine.musicVolume(), 1.0f);
    EXPECT_FALSE(engine.isMusicMuted());
    EXPECT_TRUE(app->isFullscreen());
    EXPECT_TRUE(tarn::Platform::instance().isFullscreen());
}

// A volume goes back to its setting as the engine holds it (a float), so that the profile keeps the
// volume the game plays at.
TEST_F(ApplicationSettingsTest, AVolumeSettingTakesTheValueTheEngineHolds) {
    struct Volume {
        const char* key;
        const char* stored;
        std::function<float()> engineValue;
    };
    AudioEngine& engine = AudioEngine::instance();
    const Volume volumes[] = {
        {"@settings.sound_volume", "sound_volume", [&engine] { return engine.soundVolume(); }},
        {"@settings.music_volume", "music_volume", [&engine] { return engine.musicVolume(); }},
    };
    tarn_test::writeBytes(usersFile(), onePlayer(""));
    std::unique_ptr<SettingsApp> app = startGame();
    deliver();
    for (const Volume& volume : volumes) {
        SCOPED_TRACE(volume.key);
        // Not a float: the engine holds the float nearest to it.
        manager->getDataSource(volume.key)->setValue(Value(0.1));
        deliver();
        ASSERT_EQ(volume.engineValue(), 0.1f);
        const Value held(static_cast<double>(0.1f));
        EXPECT_EQ(manager->getDataSource(volume.key)->value, held);
        EXPECT_EQ(manager->getSelectedUser()->getValue(volume.stored), held);
    }
}

// Whatever reaches a setting's source, delivery ends, the engine holds a usable value and the
// profile file keeps what the engine holds.
TEST_F(ApplicationSettingsTest, SettingChangesReachTheEngineAndNeverLoop) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        const char* key;
        Value value;
        float soundVolume;
        float musicVolume;
        bool muteMusic;
    };
    const Case cases[] = {
        {"sound volume", "@settings.sound_volume", Value(0.4), 0.4f, 1.0f, false},
        {"music volume", "@settings.music_volume", Value(0.2), 0.4f, 0.2f, false},
        {"music volume not a number", "@settings.music_volume", Value(nan), 0.4f, 0.2f, false},
        {"music volume as text", "@settings.music_volume", Value("loud"), 0.4f, 0.2f, false},
        {"sound volume above one", "@settings.sound_volume", Value(3.0), 1.0f, 0.2f, false},
        {"music muted", "@settings.mute_music", Value(true), 1.0f, 0.2f, true},
        {"unmuted by a number, refused", "@settings.mute_music", Value(0), 1.0f, 0.2f, true},
    };
    tarn_test::writeBytes(usersFile(), onePlayer(""));
    std::unique_ptr<SettingsApp> app = startGame();
    deliver();
    int saves = 0;
    tarn::UserManager::setStorageHooks({}, [&saves](const tarn::ByteBuffer&) { ++saves; });
    AudioEngine& engine = AudioEngine::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        saves = 0;
        manager->getDataSource(c.key)->setValue(c.value);
        deliver();
        EXPECT_FLOAT_EQ(engine.soundVolume(), c.soundVolume);
        EXPECT_FLOAT_EQ(engine.musicVolume(), c.musicVolume);
        EXPECT_EQ(engine.isMusicMuted(), c.muteMusic);
        EXPECT_LE(saves, 2);
        tarn::User* player = manager->getSelectedUser();
        ASSERT_NE(player, nullptr);
        EXPECT_FLOAT_EQ(player->getValue("sound_volume").asFloat(), c.soundVolume);
        EXPECT_FLOAT_EQ(player->getValue("music_volume").asFloat(), c.musicVolume);
        EXPECT_EQ(player->getValue("mute_music"), Value(c.muteMusic));
    }
}

} // namespace
