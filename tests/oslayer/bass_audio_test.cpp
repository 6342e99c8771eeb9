// The audio subset heard through SDL's "disk" driver (support/DiskRecording.h).

#include "oslayer/bass.h"
#include "support/DiskRecording.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using tarn_test::Bracket;
using tarn_test::energy;
using tarn_test::kBytesPerSecond;
using tarn_test::kStretch;
using tarn_test::rms;

constexpr int kRate = tarn_test::kRecordingRate;
constexpr double kPi = 3.14159265358979323846;

const char* const kMusic = "data/music/menu.ogg";
const char* const kClick = "data/sounds/click.wav";

// A mono 16-bit WAV of a sine tone that starts at phase 0 and holds whole periods, so that it loops
// without a click.
void writeTone(const fs::path& path, double seconds, double frequency, double amplitude) {
    const auto frames = static_cast<std::uint32_t>(std::lround(seconds * frequency)) * kRate /
                        static_cast<std::uint32_t>(frequency);
    std::vector<std::int16_t> pcm(frames);
    for (std::uint32_t i = 0; i < frames; ++i) {
        pcm[i] = static_cast<std::int16_t>(
            std::lround(amplitude * 32767.0 * std::sin(2.0 * kPi * frequency * i / kRate)));
    }
    auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](std::uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    const std::uint32_t dataBytes = frames * 2;
    std::ofstream out(path, std::ios::binary);
    out << "RIFF" << u32(36 + dataBytes) << "WAVE"
        << "fmt " << u32(16) << u16(1) << u16(1) << u32(kRate) << u32(kRate * 2) << u16(2) << u16(16)
        << "data" << u32(dataBytes);
    out.write(reinterpret_cast<const char*>(pcm.data()), dataBytes);
}

class BassAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tarn-audio-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }

    void TearDown() override {
        BASS_Free();
        fs::remove_all(dir);
    }

    std::string file(const std::string& name) const { return (dir / name).string(); }

    void openRecording(const std::string& name) { recording.open(file(name)); }
    template <typename Call> Bracket around(Call&& call) const {
        return recording.around(std::forward<Call>(call));
    }
    void waitUntil(std::uintmax_t bytes) const { recording.waitUntil(bytes); }
    std::vector<std::int16_t> closeRecording() { return recording.close(); }

    HCHANNEL startChannel(HSAMPLE sample, bool loop) {
        const HCHANNEL channel = BASS_SampleGetChannel(sample, FALSE);
        EXPECT_NE(channel, 0u);
        if (loop) {
            BASS_ChannelFlags(channel, BASS_SAMPLE_LOOP, BASS_SAMPLE_LOOP);
        }
        EXPECT_EQ(BASS_ChannelPlay(channel, TRUE), TRUE);
        return channel;
    }

    void setSampleVolume(HSAMPLE sample, float volume) {
        BASS_SAMPLE info{};
        ASSERT_EQ(BASS_SampleGetInfo(sample, &info), TRUE);
        info.volume = volume;
        ASSERT_EQ(BASS_SampleSetInfo(sample, &info), TRUE);
    }

    fs::path dir;
    tarn_test::DiskRecording recording;
};

// A playback keeps the volume its sample had when it started: a change reaches only playbacks
// started after it, neither one already playing nor one playing when another starts. Half the volume
// gives a quarter of the power.
TEST_F(BassAudioTest, SampleVolumeReachesOnlyPlaybacksStartedAfterIt) {
    writeTone(dir / "tone.wav", 0.5, 441.0, 0.5);
    openRecording("mix.raw");
    const HSAMPLE tone = BASS_SampleLoad(FALSE, file("tone.wav").c_str(), 0, 0, 10, 0);
    ASSERT_NE(tone, 0u);

    setSampleVolume(tone, 1.0f);
    HCHANNEL first = 0;
    const Bracket firstStarts = around([&] { first = startChannel(tone, true); });
    waitUntil(firstStarts.after + kStretch);
    const Bracket changed = around([&] { setSampleVolume(tone, 0.5f); });
    waitUntil(changed.after + kStretch);
    // The second playback, once through its half second, leaves the first alone again.
    const Bracket secondStarts = around([&] { startChannel(tone, false); });
    const std::uintmax_t secondEnded = secondStarts.after + kBytesPerSecond / 2;
    waitUntil(secondEnded + kStretch);
    const Bracket thirdStarts = around([&] {
        BASS_ChannelStop(first);
        startChannel(tone, true);
    });
    waitUntil(thirdStarts.after + kStretch);
    const std::vector<std::int16_t> mix = closeRecording();

    const double full = rms(mix, firstStarts.after, firstStarts.after + kStretch);
    EXPECT_NEAR(full, 0.5 / std::sqrt(2.0), 0.02);
    EXPECT_NEAR(rms(mix, changed.after, changed.after + kStretch) / full, 1.0, 0.02) << "after the change";
    EXPECT_NEAR(rms(mix, secondEnded, secondEnded + kStretch) / full, 1.0, 0.02) << "after another playback";
    const double half = rms(mix, thirdStarts.after, thirdStarts.after + kStretch);
    EXPECT_NEAR(half * half / (full * full), 0.25, 0.02);
}

// The shipped click decodes and is heard.
TEST_F(BassAudioTest, ShippedClickIsAudible) {
    openRecording("mix.raw");
    const HSAMPLE click = BASS_SampleLoad(FALSE, kClick, 0, 0, 10, 0);
    ASSERT_NE(click, 0u);
    const Bracket played = around([&] { startChannel(click, false); });
    const std::uintmax_t end = played.after + kBytesPerSecond / 4;
    waitUntil(end);
    const std::vector<std::int16_t> mix = closeRecording();
    // As much as a second at a level of 0.02.
    EXPECT_GT(energy(mix, played.before, end), 0.02 * 0.02);
}

// A sample plays at most `max` times at once: the next channel request fails until one playback
// stops. Other samples have limits of their own.
TEST_F(BassAudioTest, TenPlaybacksOfOneSampleAtOnce) {
    writeTone(dir / "tone.wav", 0.5, 441.0, 0.05);
    openRecording("mix.raw");
    const HSAMPLE tone = BASS_SampleLoad(FALSE, file("tone.wav").c_str(), 0, 0, 10, 0);
    const HSAMPLE other = BASS_SampleLoad(FALSE, file("tone.wav").c_str(), 0, 0, 10, 0);
    ASSERT_NE(tone, 0u);
    ASSERT_NE(other, 0u);

    std::vector<HCHANNEL> playing;
    for (int i = 0; i < 10; ++i) {
        playing.push_back(startChannel(tone, true));
    }
    EXPECT_EQ(BASS_SampleGetChannel(tone, FALSE), 0u);
    EXPECT_NE(BASS_SampleGetChannel(other, FALSE), 0u);

    BASS_ChannelStop(playing[3]);
    const HCHANNEL again = BASS_SampleGetChannel(tone, FALSE);
    EXPECT_NE(again, 0u);
    EXPECT_EQ(BASS_ChannelPlay(again, TRUE), TRUE);
    EXPECT_EQ(BASS_SampleGetChannel(tone, FALSE), 0u);
}

// A handle whose playback has ended must not stop the playback that now uses its mixer channel,
// whether that is another sample or another playback of the same one.
TEST_F(BassAudioTest, StoppingAnEndedChannelLeavesItsSuccessorPlaying) {
    struct Case {
        const char* name;
        bool sameSample;
    };
    const Case cases[] = {{"another sample", false}, {"the same sample", true}};
    writeTone(dir / "short.wav", 0.05, 441.0, 0.5);
    writeTone(dir / "long.wav", 0.5, 441.0, 0.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openRecording(std::string("mix-") + (c.sameSample ? "same" : "other") + ".raw");
        const HSAMPLE shortTone = BASS_SampleLoad(FALSE, file("short.wav").c_str(), 0, 0, 10, 0);
        const HSAMPLE longTone = BASS_SampleLoad(FALSE, file("long.wav").c_str(), 0, 0, 10, 0);
        ASSERT_NE(shortTone, 0u);
        ASSERT_NE(longTone, 0u);

        HCHANNEL ended = 0;
        const Bracket shortPlays = around([&] { ended = startChannel(shortTone, false); });
        // Past the end of the 50 ms tone.
        waitUntil(shortPlays.after + kBytesPerSecond / 20);
        HCHANNEL successor = 0;
        const Bracket stopOwn = around([&] {
            successor = startChannel(c.sameSample ? shortTone : longTone, true);
            BASS_ChannelStop(ended);
        });
        waitUntil(stopOwn.after + kStretch);
        const Bracket stopped = around([&] { BASS_ChannelStop(successor); });
        waitUntil(stopped.after + kStretch);
        const std::vector<std::int16_t> mix = closeRecording();

        EXPECT_GT(rms(mix, stopOwn.after, stopOwn.after + kStretch), 0.3);
        EXPECT_EQ(rms(mix, stopped.after, stopped.after + kStretch), 0.0);
    }
}

// The music's volume is the stream's own: set before or while it plays, and not left over from
// an earlier stream (the mixer keeps one music volume for all).
TEST_F(BassAudioTest, MusicPlaysAtItsStreamsVolume) {
    struct Case {
        const char* name;
        std::optional<float> before;
        std::optional<float> during;
        std::optional<float> earlierStream;
        double powerRatio;
    };
    const Case fullVolume{"full volume", std::nullopt, std::nullopt, std::nullopt, 1.0};
    const Case cases[] = {
        {"half, set before it starts", 0.5f, std::nullopt, std::nullopt, 0.25},
        {"half, set while it plays", std::nullopt, 0.5f, std::nullopt, 0.25},
        {"full after a silent stream", std::nullopt, std::nullopt, 0.0f, 1.0},
        {"half after a silent stream", 0.5f, std::nullopt, 0.0f, 0.25},
    };
    // From the music's first sound on, past its first quarter second (the volume set while it
    // plays may reach the first buffer late), one second of it.
    auto measure = [&](const Case& c, const std::string& name) {
        openRecording(name);
        if (c.earlierStream) {
            const HSTREAM earlier = BASS_StreamCreateFile(FALSE, kMusic, 0, 0, 0);
            BASS_ChannelSetAttribute(earlier, BASS_ATTRIB_VOL, *c.earlierStream);
            waitUntil(around([&] { BASS_ChannelPlay(earlier, TRUE); }).after);
            BASS_StreamFree(earlier);
        }
        const HSTREAM music = BASS_StreamCreateFile(FALSE, kMusic, 0, 0, 0);
        EXPECT_NE(music, 0u);
        if (c.before) {
            BASS_ChannelSetAttribute(music, BASS_ATTRIB_VOL, *c.before);
        }
        const Bracket played = around([&] {
            BASS_ChannelPlay(music, TRUE);
            if (c.during) {
                BASS_ChannelSetAttribute(music, BASS_ATTRIB_VOL, *c.during);
            }
        });
        waitUntil(played.after + kBytesPerSecond * 3 / 2);
        return tarn_test::rmsAfterOnset(closeRecording());
    };
    const double full = measure(fullVolume, "full.raw");
    EXPECT_GT(full, 0.03) << "the music is not heard";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double level = measure(c, std::string("mix-") + c.name + ".raw");
        EXPECT_NEAR(level * level / (full * full), c.powerRatio, 0.03);
    }
}

// A playback asked to loop goes on past the end of its sound; one that is not ends there. Both for
// a sample's channel and for a stream.
TEST_F(BassAudioTest, LoopFlagKeepsAPlaybackGoing) {
    struct Case {
        const char* name;
        bool stream;
        bool loop;
    };
    const Case cases[] = {
        {"looping sample", false, true},
        {"sample played once", false, false},
        {"looping stream", true, true},
        {"stream played once", true, false},
    };
    writeTone(dir / "tone.wav", 0.2, 441.0, 0.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openRecording(std::string("mix-") + c.name + ".raw");
        Bracket played;
        if (c.stream) {
            const HSTREAM stream = BASS_StreamCreateFile(FALSE, file("tone.wav").c_str(), 0, 0, 0);
            ASSERT_NE(stream, 0u);
            if (c.loop) {
                BASS_ChannelFlags(stream, BASS_SAMPLE_LOOP, BASS_SAMPLE_LOOP);
            }
            played = around([&] { EXPECT_EQ(BASS_ChannelPlay(stream, TRUE), TRUE); });
        } else {
            const HSAMPLE sample = BASS_SampleLoad(FALSE, file("tone.wav").c_str(), 0, 0, 10, 0);
            ASSERT_NE(sample, 0u);
            played = around([&] { startChannel(sample, c.loop); });
        }
        // Past the end of the first time through the 0.2 s tone.
        const std::uintmax_t pastEnd = played.after + kBytesPerSecond / 5;
        waitUntil(pastEnd + kStretch);
        const std::vector<std::int16_t> mix = closeRecording();
        // As much as a second at a level of 0.1.
        EXPECT_GT(energy(mix, played.before, pastEnd), 0.1 * 0.1) << "never heard";
        if (c.loop) {
            EXPECT_NEAR(rms(mix, pastEnd, pastEnd + kStretch), 0.5 / std::sqrt(2.0), 0.02);
        } else {
            EXPECT_EQ(rms(mix, pastEnd, pastEnd + kStretch), 0.0);
        }
    }
}

// Volumes are clamped to 0..1; a value that is not a number is refused and the old one kept.
TEST_F(BassAudioTest, VolumesAreClampedAndNonNumbersRefused) {
    struct Case {
        float given;
        bool taken;
        float kept;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.75f, true, 0.75f}, {2.0f, true, 1.0f},
        {-0.5f, true, 0.0f},  {std::numeric_limits<float>::quiet_NaN(), false, 0.25f},
        {inf, false, 0.25f},  {-inf, false, 0.25f},
    };
    ASSERT_EQ(BASS_Init(-1, kRate, 0, nullptr, nullptr), TRUE); // the tests' dummy driver
    const HSAMPLE click = BASS_SampleLoad(FALSE, kClick, 0, 0, 10, 0);
    const HSTREAM music = BASS_StreamCreateFile(FALSE, kMusic, 0, 0, 0);
    ASSERT_NE(click, 0u);
    ASSERT_NE(music, 0u);
    const HCHANNEL channel = BASS_SampleGetChannel(click, FALSE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        setSampleVolume(click, 0.25f);
        BASS_SAMPLE info{};
        BASS_SampleGetInfo(click, &info);
        info.volume = c.given;
        EXPECT_EQ(BASS_SampleSetInfo(click, &info), c.taken ? TRUE : FALSE);
        BASS_SampleGetInfo(click, &info);
        EXPECT_EQ(info.volume, c.kept);
        EXPECT_EQ(BASS_ChannelSetAttribute(channel, BASS_ATTRIB_VOL, c.given), c.taken ? TRUE : FALSE);
        EXPECT_EQ(BASS_ChannelSetAttribute(music, BASS_ATTRIB_VOL, c.given), c.taken ? TRUE : FALSE);
    }
}

// Files that are not there, are empty or are not sound give no handle and one line each naming the
// file, and calls on that handle do nothing.
TEST_F(BassAudioTest, FilesThatDoNotLoadGiveNoHandle) {
    std::ofstream(dir / "text.ogg") << "not a sound";
    std::ofstream(dir / "empty.ogg").flush();
    std::ofstream(dir / "cut.ogg") << "OggS\0\2";
    openRecording("mix.raw");
    const std::string paths[] = {file("missing.wav"), file("text.ogg"), file("empty.ogg"), file("cut.ogg")};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        testing::internal::CaptureStdout();
        const HSAMPLE sample = BASS_SampleLoad(FALSE, path.c_str(), 0, 0, 10, 0);
        EXPECT_EQ(sample, 0u);
        EXPECT_EQ(BASS_SampleGetChannel(sample, FALSE), 0u);
        EXPECT_EQ(BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0), 0u);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("audio: sound " + path + " cannot be loaded ("), std::string::npos) << log;
        EXPECT_NE(log.find("audio: music " + path + " cannot be loaded ("), std::string::npos) << log;
    }
    EXPECT_EQ(BASS_ChannelPlay(0, TRUE), FALSE);
    // Nothing of a file that did not load stays behind: loading them again leaves SDL holding as
    // many blocks as before.
    const int blocks = SDL_GetNumAllocations();
    testing::internal::CaptureStdout();
    for (const std::string& path : paths) {
        EXPECT_EQ(BASS_SampleLoad(FALSE, path.c_str(), 0, 0, 10, 0), 0u);
        EXPECT_EQ(BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0), 0u);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(SDL_GetNumAllocations(), blocks);
}

// SDL's mixing threads in this process: one while the device is open, none while it rests.
int mixingThreadsNow() {
    int count = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name.rfind("SDLAudio", 0) == 0 ? 1 : 0;
    }
    return count;
}

// The count once it is `expected`, or after a generous deadline: closing the device ends its thread
// before it returns, but a new thread names itself only once it runs.
int mixingThreads(int expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (mixingThreadsNow() != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return mixingThreadsNow();
}

// While nothing can be heard the device is closed, so that no thread wakes to mix silence: the
// music at volume 0 (as when the window loses the focus, or the music is muted) with no sound
// playing. A sound or the music's volume coming back opens it again; a playback the device holds
// keeps it open. On the "dummy" driver, which plays in real time as a sound card does.
TEST_F(BassAudioTest, TheDeviceRestsWhileNothingCanBeHeard) {
    writeTone(dir / "tone.wav", 0.5, 441.0, 0.05);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(BASS_Init(-1, kRate, 0, nullptr, nullptr), TRUE);
    const HSAMPLE tone = BASS_SampleLoad(FALSE, file("tone.wav").c_str(), 0, 0, 10, 0);
    const HSTREAM music = BASS_StreamCreateFile(FALSE, kMusic, 0, 0, 0);
    ASSERT_NE(tone, 0u);
    ASSERT_NE(music, 0u);
    BASS_ChannelFlags(music, BASS_SAMPLE_LOOP, BASS_SAMPLE_LOOP);

    struct Step {
        const char* name;
        std::function<void()> call;
        int threads;
    };
    HCHANNEL looping = 0;
    const Step steps[] = {
        {"the music plays", [&] { BASS_ChannelPlay(music, TRUE); }, 1},
        {"at volume 0", [&] { BASS_ChannelSetAttribute(music, BASS_ATTRIB_VOL, 0.0f); }, 0},
        {"a sound over the silent music", [&] { looping = startChannel(tone, true); }, 1},
        {"the sound stopped", [&] { BASS_ChannelStop(looping); }, 0},
        {"the volume back", [&] { BASS_ChannelSetAttribute(music, BASS_ATTRIB_VOL, 0.5f); }, 1},
        {"the music stopped", [&] { BASS_ChannelStop(music); }, 0},
        {"started again at volume 0",
         [&] {
             BASS_ChannelSetAttribute(music, BASS_ATTRIB_VOL, 0.0f);
             BASS_ChannelPlay(music, TRUE);
         },
         0},
        {"a sample loaded meanwhile",
         [&] { EXPECT_NE(BASS_SampleLoad(FALSE, file("tone.wav").c_str(), 0, 0, 10, 0), 0u); }, 0},
        {"heard again", [&] { BASS_ChannelSetAttribute(music, BASS_ATTRIB_VOL, 1.0f); }, 1},
        {"freed at volume 0",
         [&] {
             BASS_ChannelSetAttribute(music, BASS_ATTRIB_VOL, 0.0f);
             BASS_StreamFree(music);
         },
         0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.call();
        EXPECT_EQ(mixingThreads(step.threads), step.threads);
    }
    EXPECT_EQ(BASS_Free(), TRUE);
    EXPECT_EQ(mixingThreads(0), 0);
}

// Without a device the first call says so once; every call after it fails without a word.
TEST_F(BassAudioTest, NoDeviceLogsOnceAndEveryCallFailsQuietly) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(BASS_Init(-1, kRate, 0, nullptr, nullptr), FALSE);
    EXPECT_EQ(BASS_RecordFree(), TRUE);
    const HSAMPLE sample = BASS_SampleLoad(FALSE, kClick, 0, 0, 10, 0);
    EXPECT_EQ(sample, 0u);
    BASS_SAMPLE info{};
    EXPECT_EQ(BASS_SampleGetInfo(sample, &info), FALSE);
    EXPECT_EQ(BASS_SampleSetInfo(sample, &info), FALSE);
    const HCHANNEL channel = BASS_SampleGetChannel(sample, FALSE);
    EXPECT_EQ(channel, 0u);
    EXPECT_EQ(BASS_ChannelFlags(channel, BASS_SAMPLE_LOOP, BASS_SAMPLE_LOOP), static_cast<DWORD>(-1));
    EXPECT_EQ(BASS_ChannelPlay(channel, TRUE), FALSE);
    EXPECT_EQ(BASS_ChannelStop(channel), FALSE);
    const HSTREAM music = BASS_StreamCreateFile(FALSE, kMusic, 0, 0, 0);
    EXPECT_EQ(music, 0u);
    EXPECT_EQ(BASS_ChannelSetAttribute(music, BASS_ATTRIB_VOL, 0.5f), FALSE);
    EXPECT_EQ(BASS_ChannelPlay(music, TRUE), FALSE);
    EXPECT_EQ(BASS_StreamFree(music), FALSE);
    EXPECT_EQ(BASS_SampleFree(sample), FALSE);
    EXPECT_EQ(BASS_Free(), FALSE);
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_NE(output.find("audio"), std::string::npos) << output;
}

} // namespace
