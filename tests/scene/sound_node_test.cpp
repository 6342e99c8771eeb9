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

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using tarn::AudioEngine;
using tarn::Value;
using tarn_test::Bracket;
using tarn_test::energy;
using tarn_test::kBytesPerSecond;

// Longer than a queued click (a quarter second): one started at a call has ended this far past the
// call's later bound.
constexpr std::uintmax_t kClickLength = kBytesPerSecond / 3;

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

    const Bracket single = recording->around([&] { frameEntering({alone}); });
    recording->waitUntil(single.after + kClickLength);
    const Bracket pair = recording->around([&] { frameEntering({first, second}); });
    recording->waitUntil(pair.after + kClickLength);
    const std::vector<std::int16_t> mix = recording->close();

    // Each click lies wholly within its stretch, whatever the stretch's length.
    const double one = energy(mix, single.before, single.after + kClickLength);
    const double both = energy(mix, pair.before, pair.after + kClickLength);
    // As much as a second at a level of 0.02.
    EXPECT_GT(one, 0.02 * 0.02) << "the click is heard";
    EXPECT_NEAR(std::sqrt(both / one), 1.0, 0.15) << "two playbacks at once would be twice as loud";
}

// Nothing is heard from a node whose file failed to load, from one without a file, or from one that
// entered while sound was muted, also after sound is back; a click afterwards is.
TEST_F(SoundNodeTest, SilentWithoutASampleOrWhileMuted) {
    openRecording();
    AudioEngine& engine = AudioEngine::instance();
    const Bracket silent = recording->around([&] {
        frameEntering({soundNode(folder.file("missing.wav")), soundNode("")});
        engine.setMuteSound(true);
        frameEntering({soundNode(click)});
        engine.setMuteSound(false);
        engine.playQueuedSamples();
    });
    recording->waitUntil(silent.after + kClickLength);
    const Bracket heard = recording->around([&] { frameEntering({soundNode(click)}); });
    recording->waitUntil(heard.after + kClickLength);
    const std::vector<std::int16_t> mix = recording->close();

    EXPECT_EQ(energy(mix, silent.before, heard.before), 0.0);
    EXPECT_GT(energy(mix, heard.before, heard.after + kClickLength), 0.02 * 0.02);
}

} // namespace
