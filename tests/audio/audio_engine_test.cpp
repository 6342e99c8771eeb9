#include "AudioFixture.h"

#include "audio/AudioEngine.h"
#include "audio/AudioSample.h"
#include "audio/MusicPlayer.h"
#include "core/DataSource.h"
#include "core/EventManager.h"
#include "core/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

using tarn::AudioEngine;
using tarn::Value;
using tarn_test::AudioTest;

// Records its playbacks in a shared list.
class FakeSample : public tarn::AudioSample {
public:
    FakeSample(std::string name, std::vector<std::string>& played) : name(std::move(name)), played(played) {}
    void play(bool loop) override { played.push_back(name + (loop ? " loop" : "")); }
    void stop() override {}

private:
    std::string name;
    std::vector<std::string>& played;
};

class AudioEngineTest : public AudioTest {
protected:
    // Counts the change events of a settings source from now on.
    int* watch(const std::string& key) {
        // The source announces its default when it is made; that is not counted.
        manager->getDataSource(key);
        deliver();
        auto count = std::make_shared<int>(0);
        counters.push_back(count);
        tarn::EventManager::instance().addCallback(manager->getDataSource(key),
                                                   typeid(tarn::DataSource::ChangedEvent),
                                                   [count](tarn::Event*) { ++*count; });
        return count.get();
    }
    std::vector<std::shared_ptr<int>> counters;
};

// Both volumes: what a request leaves stored and whether it reaches the player's setting.
TEST_F(AudioEngineTest, VolumeRequestsAreCheckedAndOnlyChangesArePublished) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float request;
        float stored;
        bool published;
    };
    const Case cases[] = {
        {"a new value", 0.25f, 0.25f, true},         {"the same value", 0.25f, 0.25f, false},
        {"not a number", nan, 0.25f, false},         {"infinite", infinity, 0.25f, false},
        {"minus infinity", -infinity, 0.25f, false}, {"above one", 1.5f, 1.0f, true},
        {"one again, clamped", 7.0f, 1.0f, false},   {"below zero", -0.5f, 0.0f, true},
    };
    struct Volume {
        const char* key;
        std::function<void(float)> set;
        std::function<float()> get;
    };
    AudioEngine& engine = AudioEngine::instance();
    const Volume volumes[] = {
        {"@settings.sound_volume", [&](float v) { engine.setSoundVolume(v); },
         [&] { return engine.soundVolume(); }},
        {"@settings.music_volume", [&](float v) { engine.setMusicVolume(v); },
         [&] { return engine.musicVolume(); }},
    };
    for (const Volume& volume : volumes) {
        int* changes = watch(volume.key);
        tarn::DataSource* source = manager->getDataSource(volume.key);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(volume.key) + ": " + c.name);
            *changes = 0;
            volume.set(c.request);
            deliver();
            EXPECT_EQ(volume.get(), c.stored);
            EXPECT_EQ(*changes, c.published ? 1 : 0);
            EXPECT_EQ(source->value.getKind(), Value::REAL);
            EXPECT_FLOAT_EQ(source->value.asFloat(), c.stored);
        }
    }
}

TEST_F(AudioEngineTest, MuteFlagsArePublishedOnlyWhenTheyChange) {
    AudioEngine& engine = AudioEngine::instance();
    struct Flag {
        const char* key;
        std::function<void(bool)> set;
        std::function<bool()> get;
    };
    const Flag flags[] = {
        {"@settings.mute_sound", [&](bool b) { engine.setMuteSound(b); },
         [&] { return engine.isSoundMuted(); }},
        {"@settings.mute_music", [&](bool b) { engine.setMuteMusic(b); },
         [&] { return engine.isMusicMuted(); }},
    };
    for (const Flag& flag : flags) {
        SCOPED_TRACE(flag.key);
        int* changes = watch(flag.key);
        for (bool value : {true, true, false, false}) {
            *changes = 0;
            const bool changed = flag.get() != value;
            flag.set(value);
            deliver();
            EXPECT_EQ(flag.get(), value);
            EXPECT_EQ(*changes, changed ? 1 : 0) << value;
            EXPECT_EQ(manager->getDataSource(flag.key)->value, Value(value));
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
        played.clear();
        engine.playSample(&pop); // asked for before the silence, started during it
        c.silence();
        engine.playSample(&click);
        engine.playQueuedSamples();
        c.restore();
        engine.playQueuedSamples();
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
        engine.resume();
        engine.setMuteMusic(false);
        EXPECT_FLOAT_EQ(engine.musicVolume(), 0.8f) << "the stored volume stays";
    }
}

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
    for (int i = 0; i < 200; ++i) {
        picked.insert(tarn::MusicPlayer::resolveTrack("several"));
    }
    EXPECT_EQ(picked, (std::set<std::string>{"data/music/a.ogg", "data/music/b.ogg", "data/music/c.ogg"}));
}

} // namespace
