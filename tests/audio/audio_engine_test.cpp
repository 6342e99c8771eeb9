/*
 * Checks the audio engine's volume rules, its end-of-frame sample queue and the lookup from music
 * keys to track files. The tests reach the engine through its single instance, so a setting made
 * in one step is still there in the next, and the table loops either build on that or undo it
 * before the next row. Samples are replaced by fakes that write their starts to a list owned by
 * the test, which shows what the queue started without listening to any output.
 */
#include "AudioFixture.h"

#include "audio/AudioEngine.h"
#include "audio/AudioSample.h"
#include "audio/MusicPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

using tarn::AudioEngine;
using tarn_test::AudioTest;

// Records its playbacks in a shared list.
class FakeSample : public tarn::AudioSample {
public:
    // The list is held by reference, so it must outlive the sample; the test declares it first for
    // that reason.
    FakeSample(std::string name, std::vector<std::string>& played) : name(std::move(name)), played(played) {}
    // A looped start is recorded under a different text, so a queue that looped a sample would
    // fail the comparison with the plain names.
    void play(bool loop) override { played.push_back(name + (loop ? " loop" : "")); }
    void stop() override {}

private:
    std::string name;
    std::vector<std::string>& played;
};

using AudioEngineTest = AudioTest;

// Both volumes: what a request leaves stored.
TEST_F(AudioEngineTest, VolumeRequestsAreCheckedAndClamped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float request;
        float stored;
    };
    // The rows run in order on one stored value. The three non-finite requests expect the 0.25
    // left by the rows before them, so moving a row can change what the next should find.
    const Case cases[] = {
        {"a new value", 0.25f, 0.25f},        {"the same value", 0.25f, 0.25f},
        {"not a number", nan, 0.25f},         {"infinite", infinity, 0.25f},
        {"minus infinity", -infinity, 0.25f}, {"above one", 1.5f, 1.0f},
        {"one again, clamped", 7.0f, 1.0f},   {"below zero", -0.5f, 0.0f},
    };
    struct Volume {
        const char* name;
        std::function<void(float)> set;
        std::function<float()> get;
    };
    AudioEngine& engine = AudioEngine::instance();
    const Volume volumes[] = {
        {"sound", [&](float v) { engine.setSoundVolume(v); }, [&] { return engine.soundVolume(); }},
        {"music", [&](float v) { engine.setMusicVolume(v); }, [&] { return engine.musicVolume(); }},
    };
    for (const Volume& volume : volumes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(volume.name) + ": " + c.name);
            volume.set(c.request);
            EXPECT_EQ(volume.get(), c.stored);
        }
    }
}

// Every sample asked for during a frame starts once at its end; requests while sound may not play
// are dropped, not kept for later.
TEST_F(AudioEngineTest, QueuedSamplesStartOnceAtTheEndOfTheFrame) {
    AudioEngine& engine = AudioEngine::instance();
    std::vector<std::string> played;
    FakeSample click("click", played);
    FakeSample pop("pop", played);

    for (int node = 0; node < 3; ++node) {
        engine.playSample(&click);
    }
    engine.playSample(&pop);
    EXPECT_TRUE(played.empty()) << "nothing starts before the frame ends";
    engine.playQueuedSamples();
    // A multiset ignores the order of the starts but keeps duplicates: three clicks started
    // separately would give click three times and fail, where a plain set would hide it.
    EXPECT_EQ(std::multiset<std::string>(played.begin(), played.end()),
              (std::multiset<std::string>{"click", "pop"}));

    struct Case {
        const char* name;
        std::function<void()> silence;
        std::function<void()> restore;
    };
    const Case cases[] = {
        {"sound muted", [&] { engine.setMuteSound(true); }, [&] { engine.setMuteSound(false); }},
        {"suspended", [&] { engine.suspend(); }, [&] { engine.resume(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the list of the starts recorded earlier, so that anything found below comes from
        // this row.
        played.clear();
        engine.playSample(&pop); // asked for before the silence, started during it
        c.silence();
        engine.playSample(&click);
        engine.playQueuedSamples();
        c.restore();
        // The second call comes after sound is allowed again: a request that was merely held back
        // would start here and show up in the list.
        engine.playQueuedSamples();
        // The message is only evaluated when the check fails, so front() is never called on an
        // empty list.
        EXPECT_TRUE(played.empty()) << played.front();
    }
}

TEST_F(AudioEngineTest, EffectiveMusicVolume) {
    AudioEngine& engine = AudioEngine::instance();
    struct Case {
        const char* name;
        const char* config;
        bool mute;
        bool suspend;
        float expected;
    };
    // With the stored 0.8, a real factor of 0.5 gives 0.4. An integer 2, if it were used, would
    // not leave 0.8, so that row tells an ignored factor from an applied one.
    const Case cases[] = {
        {"no factor", "", false, false, 0.8f},
        {"a real factor", "<key>music_volume_k</key><real>0.5</real>\n", false, false, 0.4f},
        {"an integer factor is not used", "<key>music_volume_k</key><integer>2</integer>\n", false, false,
         0.8f},
        {"a text factor is not used", "<key>music_volume_k</key><string>0.5</string>\n", false, false, 0.8f},
        {"muted", "<key>music_volume_k</key><real>0.5</real>\n", true, false, 0.0f},
        {"suspended", "<key>music_volume_k</key><real>0.5</real>\n", false, true, 0.0f},
    };
    engine.setMusicVolume(0.8f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useConfig(c.config);
        engine.setMuteMusic(c.mute);
        if (c.suspend) {
            engine.suspend();
        }
        EXPECT_FLOAT_EQ(engine.effectiveMusicVolume(), c.expected);
        // Both switches are put back for every row, whether it used them or not, so that no
        // silence carries over to the next.
        engine.resume();
        engine.setMuteMusic(false);
        EXPECT_FLOAT_EQ(engine.musicVolume(), 0.8f) << "the stored volume stays";
    }
}

// A string names the track, an array offers its entries to pick from, and a number falls back to
// the key's own name. An empty array or an unknown key gives an empty path.
TEST_F(AudioEngineTest, MusicKeysResolveThroughTheConfiguration) {
    useConfig("<key>music</key><dict>\n"
              "<key>menu</key><string>calm</string>\n"
              "<key>one</key><array><string>solo</string></array>\n"
              "<key>several</key><array><string>a</string><string>b</string><string>c</string></array>\n"
              "<key>none</key><array/>\n"
              "<key>number</key><integer>3</integer>\n"
              "</dict>\n");
    struct Case {
        const char* key;
        const char* path;
    };
    const Case cases[] = {
        {"menu", "data/music/calm.ogg"},
        {"one", "data/music/solo.ogg"},
        {"number", "data/music/number.ogg"},
        {"none", ""},
        {"missing", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tarn::MusicPlayer::resolveTrack(c.key), c.path) << c.key;
    }
    std::set<std::string> picked;
    // If the three tracks are equally likely, the chance that 200 picks miss one of them is about
    // 3 * (2/3)^200, far too small to make the test flaky.
    for (int i = 0; i < 200; ++i) {
        picked.insert(tarn::MusicPlayer::resolveTrack("several"));
    }
    EXPECT_EQ(picked, (std::set<std::string>{"data/music/a.ogg", "data/music/b.ogg", "data/music/c.ogg"}));
}

} // namespace
