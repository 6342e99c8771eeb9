// The game's own music and effect sounds as the audio engine gets them: each file decoded whole by the
// platform layer (SDL's dummy driver in tests), the music loops opened as the music player streams
// them, and the sound nodes of every effect file.

#include "audio/AudioEngine.h"
#include "oslayer/bass.h"
#include "scene/Effect.h"
#include "scene/Sound.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Decodes a file as the engine's samples are decoded and gives its length in seconds, or a negative
// number when it does not decode.
double decodedSeconds(const std::string& path) {
    const HSAMPLE sample = BASS_SampleLoad(FALSE, path.c_str(), 0, 0, 1, 0);
    if (sample == 0) {
        return -1.0;
    }
    BASS_SAMPLE info{};
    const bool known = BASS_SampleGetInfo(sample, &info);
    BASS_SampleFree(sample);
    // Samples are held in the device's format: 16-bit stereo at its rate.
    return known && info.freq > 0 ? info.length / (4.0 * info.freq) : -1.0;
}

// The largest magnitude of a file decoded as the engine decodes it, 1.0 being full scale; negative
// when it does not decode.
double decodedPeak(const std::string& path) {
    const HSAMPLE sample = BASS_SampleLoad(FALSE, path.c_str(), 0, 0, 1, 0);
    BASS_SAMPLE info{};
    if (sample == 0 || !BASS_SampleGetInfo(sample, &info)) {
        return -1.0;
    }
    std::vector<std::int16_t> data(info.length / 2);
    const bool read = BASS_SampleGetData(sample, data.data());
    BASS_SampleFree(sample);
    int peak = 0;
    for (std::int16_t value : data) {
        peak = std::max(peak, std::abs(static_cast<int>(value)));
    }
    return read ? peak / 32768.0 : -1.0;
}

// The sample rate a WAV or Ogg Vorbis file says it has, read from its header; 0 when none is found.
std::uint32_t fileRate(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto littleEndian = [&bytes](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4 && at + i < bytes.size(); ++i) {
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        }
        return value;
    };
    if (bytes.compare(0, 4, "RIFF") == 0) {
        // Chunks from byte 12: four bytes of name, four of size, the body; "fmt " has the rate at 4.
        for (std::size_t at = 12; at + 8 <= bytes.size();
             at += 8 + littleEndian(at + 4) + (littleEndian(at + 4) & 1)) {
            if (bytes.compare(at, 4, "fmt ") == 0) {
                return littleEndian(at + 12);
            }
        }
        return 0;
    }
    // Vorbis's identification header: its type and name, the version (4 bytes), the channels (1), then
    // the rate.
    const std::size_t header = bytes.find(std::string("\x01vorbis", 7));
    return header == std::string::npos ? 0 : littleEndian(header + 12);
}

std::vector<std::string> filesIn(const std::string& folder, const std::string& extension) {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == extension) {
            files.push_back(folder + "/" + entry.path().filename().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The "filename" of every <sound> element of an effect file, at any depth.
void collectSounds(const tinyxml2::XMLElement* element, std::vector<std::string>& names) {
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (std::string(child->Name()) == "sound") {
            const char* name = child->Attribute("filename");
            names.push_back(name != nullptr ? name : "");
        }
        collectSounds(child, names);
    }
}

class GameSounds : public testing::Test {
protected:
    // The engine opens the device that samples are decoded for.
    void SetUp() override { tarn::AudioEngine::instance(); }
};

TEST_F(GameSounds, EveryMusicKeyHasALoopOfOneToTwoMinutesThatDecodesAndStreams) {
    // The keys the screens play music by, each with the track of its own name.
    std::vector<std::string> tracks;
    for (const char* key : {"menu", "game", "game_puzzle", "game_challenge"}) {
        tracks.push_back(std::string("data/music/") + key + ".ogg");
    }
    // And whatever else lies beside them.
    for (const std::string& file : filesIn("data/music", ".ogg")) {
        if (std::find(tracks.begin(), tracks.end(), file) == tracks.end()) {
            tracks.push_back(file);
        }
    }
    for (const std::string& track : tracks) {
        SCOPED_TRACE(track);
        ASSERT_TRUE(fs::exists(track));
        const double seconds = decodedSeconds(track);
        EXPECT_GE(seconds, 60.0);
        EXPECT_LE(seconds, 120.0);
        const HSTREAM stream = BASS_StreamCreateFile(FALSE, track.c_str(), 0, 0, BASS_SAMPLE_LOOP);
        EXPECT_NE(stream, 0u) << "the music player could not open it";
        BASS_StreamFree(stream);
    }
}

TEST_F(GameSounds, EveryEffectHasASoundNodeWhoseShortSampleDecodes) {
    const std::vector<std::string> effects = filesIn("data/effects", ".xml");
    ASSERT_FALSE(effects.empty());
    for (const std::string& file : effects) {
        SCOPED_TRACE(file);
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.LoadFile(file.c_str()), tinyxml2::XML_SUCCESS);
        std::vector<std::string> sounds;
        collectSounds(document.RootElement(), sounds);
        ASSERT_FALSE(sounds.empty()) << "plays no sound";
        for (const std::string& sound : sounds) {
            SCOPED_TRACE(sound);
            const double seconds = decodedSeconds(sound);
            EXPECT_GT(seconds, 0.0) << "does not decode";
            EXPECT_LT(seconds, 3.0);
        }
        // Loaded as the game plays it, every one of them is a sound node holding its sample.
        auto effect = std::make_shared<tarn::Effect>();
        effect->loadFromFile(file);
        const auto nodes = effect->findChildrenByType(typeid(tarn::Sound), true);
        EXPECT_EQ(nodes.size(), sounds.size()) << "a <sound> that did not become a sound node";
        for (const auto& node : nodes) {
            EXPECT_TRUE(std::dynamic_pointer_cast<tarn::Sound>(node)->getSample())
                << "a sound node without its sample";
        }
    }
}

// Alone, every sound and tune keeps at least 1 dB below full scale (their generator levels them
// lower still, so that the music, a merge and a stinger played together do not clip either).
TEST_F(GameSounds, EverySoundAndTunePeaksAtLeastOneDecibelBelowFullScale) {
    const double ceiling = std::pow(10.0, -1.0 / 20.0);
    std::vector<std::string> files = filesIn("data/music", ".ogg");
    for (const char* extension : {".wav", ".ogg"}) {
        const std::vector<std::string> sounds = filesIn("data/sounds", extension);
        files.insert(files.end(), sounds.begin(), sounds.end());
    }
    ASSERT_GT(files.size(), 10u);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const double peak = decodedPeak(file);
        EXPECT_GT(peak, 0.0) << "silent or not decoded";
        EXPECT_LE(peak, ceiling);
    }
}

// The mixer runs at the rate of every sound and tune the game ships, so that none is resampled while
// it plays (the tune all the time the game runs).
TEST_F(GameSounds, EverySoundAndTuneHasTheMixersRate) {
    std::vector<std::string> files = filesIn("data/music", ".ogg");
    for (const char* extension : {".wav", ".ogg"}) {
        const std::vector<std::string> sounds = filesIn("data/sounds", extension);
        files.insert(files.end(), sounds.begin(), sounds.end());
    }
    ASSERT_GT(files.size(), 10u);
    const HSAMPLE probe = BASS_SampleLoad(FALSE, files.back().c_str(), 0, 0, 1, 0);
    BASS_SAMPLE mixer{};
    ASSERT_TRUE(BASS_SampleGetInfo(probe, &mixer)) << "no device";
    BASS_SampleFree(probe);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        EXPECT_EQ(fileRate(file), mixer.freq);
    }
}

} // namespace
