// The engine and the music player heard through SDL's "disk" driver (support/DiskRecording.h).

#include "AudioFixture.h"
#include "support/DiskRecording.h"

#include "audio/AudioEngine.h"
#include "audio/AudioSample.h"
#include "audio/MusicPlayer.h"
#include "core/Application.h"
#include "core/DataSource.h"
#include "core/Value.h"
#include "oslayer/bass.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

using tarn::AudioEngine;
using tarn::MusicPlayer;

using tarn_test::Bracket;
using tarn_test::energy;
using tarn_test::kBytesPerSecond;
using tarn_test::kSettle;
using tarn_test::kStretch;
using tarn_test::rms;

const char* const kMenuConfig = "<key>music</key><dict><key>menu</key><string>menu</string></dict>\n";

class AudioRecordingTest : public tarn_test::AudioTest {
protected:
    void TearDown() override {
        MusicPlayer::instance().stop();
        BASS_Free();
        recording.reset();
        // The engine's device again, for whatever runs next in this process.
        BASS_Init(-1, 44100, 0, nullptr, nullptr);
        AudioTest::TearDown();
    }

    // Moves the engine's output to a file (the engine itself holds no device state).
    void openRecording(const std::string& name) {
        MusicPlayer::instance().stop();
        BASS_Free();
        recording.emplace();
        recording->open(folder.file(name));
    }

    template <typename Call> Bracket around(Call&& call) const {
        return recording->around(std::forward<Call>(call));
    }
    void waitUntil(std::uintmax_t bytes) const { recording->waitUntil(bytes); }

    std::vector<std::int16_t> closeRecording() {
        MusicPlayer::instance().stop();
        return recording->close();
    }

    // The driver the process had comes back when the recording goes, before the device reopens.
    std::optional<tarn_test::DiskRecording> recording;
};

// A queued click, then the menu music by its key, then the music muted as the "mute_music" setting
// does it.
TEST_F(AudioRecordingTest, SampleAndMusicAreHeardAndMutingSilencesTheMusic) {
    useConfig(kMenuConfig);
    openRecording("mix.raw");
    AudioEngine& engine = AudioEngine::instance();
    std::unique_ptr<tarn::AudioSample> click(engine.createSample("data/sounds/click.wav"));

    const std::uintmax_t quietStart = kSettle;
    waitUntil(quietStart + kStretch);
    const Bracket clicked = around([&] {
        engine.playSample(click.get());
        engine.playQueuedSamples();
    });
    const std::uintmax_t clickEnded = clicked.after + kBytesPerSecond / 3;
    waitUntil(clickEnded);
    const Bracket musicStarts = around([&] { MusicPlayer::instance().play("menu", true); });
    waitUntil(musicStarts.after + kBytesPerSecond);
    const Bracket muted = around([&] {
        engine.setMuteMusic(true);
        MusicPlayer::instance().setVolume(engine.effectiveMusicVolume());
    });
    waitUntil(muted.after + kStretch);
    click.reset();
    const std::vector<std::int16_t> mix = closeRecording();

    EXPECT_EQ(rms(mix, quietStart, clicked.before), 0.0) << "nothing plays before";
    // As much as a second at a level of 0.02.
    EXPECT_GT(energy(mix, clicked.before, clickEnded), 0.02 * 0.02) << "the click";
    EXPECT_GT(rms(mix, musicStarts.after, muted.before), 0.03) << "the music";
    EXPECT_LT(rms(mix, muted.after, muted.after + kStretch), 0.001) << "the muted music";
}

// The music's level follows the engine's music volume and the configuration's factor.
TEST_F(AudioRecordingTest, MusicVolumeAndTheConfigurationFactor) {
    struct Case {
        const char* name;
        const char* factor;
        float volume;
        double rmsRatio;
    };
    const Case cases[] = {
        {"half with a factor of a half", "<key>music_volume_k</key><real>0.5</real>\n", 0.5f, 0.25},
        {"half with an integer factor, not used", "<key>music_volume_k</key><integer>2</integer>\n", 0.5f,
         0.5},
    };
    AudioEngine& engine = AudioEngine::instance();
    // One second of the music from a quarter second after its first sound on.
    auto measure = [&](const std::string& config, float volume, const std::string& name) {
        useConfig(kMenuConfig + config);
        engine.setMusicVolume(volume);
        openRecording(name);
        waitUntil(around([&] { MusicPlayer::instance().play("menu", false); }).after +
                  kBytesPerSecond * 3 / 2);
        return tarn_test::rmsAfterOnset(closeRecording());
    };
    const double full = measure("", 1.0f, "full.raw");
    EXPECT_GT(full, 0.03) << "the music is not heard";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double level = measure(c.factor, c.volume, std::string("mix-") + c.name + ".raw");
        EXPECT_NEAR(level / full, c.rmsRatio, 0.02);
    }
}

class QuietApp : public tarn::Application {
public:
    glm::vec2 designSize() override { return {1920.0f, 1080.0f}; }
    void setup() override {}
};

// The application's side: losing the focus silences the music and regaining it brings it back; the
// player's "mute_music" setting silences it.
TEST_F(AudioRecordingTest, FocusLossAndTheMuteSettingSilenceTheMusic) {
    useConfig(kMenuConfig);
    QuietApp app;
    app.beforeRun();
    openRecording("focus.raw");
    const Bracket playing = around([&] { MusicPlayer::instance().play("menu", true); });
    waitUntil(playing.after + kStretch);
    const Bracket away = around([&] { app.onDeactivate(); });
    waitUntil(away.after + kStretch);
    const Bracket back = around([&] { app.onActivate(); });
    waitUntil(back.after + kStretch);
    const Bracket muted = around([&] {
        manager->getDataSource("@settings.mute_music")->setValue(tarn::Value(true));
        deliver();
    });
    waitUntil(muted.after + kStretch);
    const std::vector<std::int16_t> mix = closeRecording();

    EXPECT_GT(rms(mix, playing.after, away.before), 0.03) << "playing";
    EXPECT_LT(rms(mix, away.after, back.before), 0.001) << "without the focus";
    EXPECT_GT(rms(mix, back.after, muted.before), 0.03) << "with the focus again";
    EXPECT_LT(rms(mix, muted.after, muted.after + kStretch), 0.001) << "muted by the setting";
}

} // namespace
