// Sound nodes heard through SDL's "disk" driver (support/DiskRecording.h): what one frame's stage
// entries start at its end.

#include "audio/AudioFixture.h"
#include "support/DiskRecording.h"

#include "audio/AudioEngine.h"
#include "audio/MusicPlayer.h"
#include "core/Value.h"
#include "scene/Node.h"
#include "scene/Sound.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using tarn::AudioEngine;
using tarn::Value;
using tarn_test::kBytesPerSecond;
using tarn_test::kSettle;
using tarn_test::kStretch;
using tarn_test::rms;

// Long enough for a queued click (a quarter second) to start and end within it.
constexpr std::uintmax_t kClickStretch = 2 * kSettle + kBytesPerSecond / 3;

class SoundNodeTest : public tarn_test::AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        // A name of the test's own: the resource cache keeps samples by name for the whole process,
        // and a sample made before the recording device opened would name nothing on it.
        click = folder.file("click.wav");
        std::filesystem::copy_file("data/sounds/click.wav", click);
        stage = std::make_shared<tarn::Node>();
        stage->setup();
        stage->enterStage();
    }

    void TearDown() override {
        stage.reset();
        tarn::MusicPlayer::instance().stop();
        BASS_Free();
        recording.reset();
        BASS_Init(-1, 44100, 0, nullptr, nullptr);
        AudioTest::TearDown();
    }

    void openRecording() {
        tarn::MusicPlayer::instance().stop();
        BASS_Free();
        recording.emplace();
        recording->open(folder.file("mix.raw"));
    }

    static std::shared_ptr<tarn::Sound> soundNode(const std::string& file) {
        auto node = std::make_shared<tarn::Sound>();
        node->loadAttributes(file.empty() ? std::map<std::string, Value>{}
                                          : std::map<std::string, Value>{{"filename", Value(file)}});
        return node;
    }

    // The nodes enter the stage in one frame, at whose end the engine starts what they asked for.
    void frameEntering(const std::vector<std::shared_ptr<tarn::Sound>>& nodes) {
        auto group = std::make_shared<tarn::Node>();
        for (const auto& node : nodes) {
            group->addChild(node);
        }
        stage->addChild(group);
        AudioEngine::instance().playQueuedSamples();
    }

    std::string click;
    std::shared_ptr<tarn::Node> stage;
    std::optional<tarn_test::DiskRecording> recording;
};

// Two nodes naming one file share its sample, and entering in the same frame they play it once: as
// loud as one node alone.
TEST_F(SoundNodeTest, OneSampleRequestedTwiceInAFramePlaysOnce) {
    openRecording();
    auto alone = soundNode(click);
    auto first = soundNode(click);
    auto second = soundNode(click);
    ASSERT_TRUE(first->getSample());
    EXPECT_EQ(first->getSample(), second->getSample());
    EXPECT_EQ(first->getSample(), alone->getSample());

    const std::uintmax_t quiet = recording->waitPast(0, kSettle);
    const std::uintmax_t single = recording->waitPast(quiet, kStretch);
    frameEntering({alone});
    const std::uintmax_t pair = recording->waitPast(single, kClickStretch);
    frameEntering({first, second});
    recording->waitPast(pair, kClickStretch);
    const std::vector<std::int16_t> mix = recording->close();

    const double one = rms(mix, single, single + kClickStretch);
    const double both = rms(mix, pair, pair + kClickStretch);
    EXPECT_GT(one, 0.02) << "the click is heard";
    EXPECT_NEAR(both / one, 1.0, 0.15) << "two playbacks at once would be twice as loud";
}

// Nothing is heard from a node whose file failed to load, from one without a file, or from one that
// entered while sound was muted, also after sound is back; a click afterwards is.
TEST_F(SoundNodeTest, SilentWithoutASampleOrWhileMuted) {
    openRecording();
    AudioEngine& engine = AudioEngine::instance();
    const std::uintmax_t quiet = recording->waitPast(0, kSettle);
    const std::uintmax_t silentFrom = recording->waitPast(quiet, kStretch);
    frameEntering({soundNode(folder.file("missing.wav")), soundNode("")});
    engine.setMuteSound(true);
    frameEntering({soundNode(click)});
    engine.setMuteSound(false);
    engine.playQueuedSamples();
    const std::uintmax_t heardFrom = recording->waitPast(silentFrom, kClickStretch);
    frameEntering({soundNode(click)});
    recording->waitPast(heardFrom, kClickStretch);
    const std::vector<std::int16_t> mix = recording->close();

    EXPECT_EQ(rms(mix, silentFrom, silentFrom + kClickStretch), 0.0);
    EXPECT_GT(rms(mix, heardFrom, heardFrom + kClickStretch), 0.02);
}

} // namespace
