// The reference for the cost of the game's music: SDL2_mixer alone playing one tune in a loop, as the
// platform layer plays it (16-bit stereo, 32 mixer channels), at the rate, buffer size and music volume
// given (0 to 128, SDL2_mixer's scale: below 128 the mixer scales every buffer of the tune, as it does
// for the game's music at the player's volume). Prints the share of one core the whole process used
// over the given seconds (the mixing thread's, after a second of warm-up), one "key value" a line.
// scripts/still_benchmark.sh runs it beside the game.
//
//   tune_alone FILE [rate=22050] [buffer frames=512] [seconds=20] [volume=128]

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double secondsOf(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int argument(int argc, char** argv, int index, int fallback) {
    return argc > index && std::atoi(argv[index]) > 0 ? std::atoi(argv[index]) : fallback;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [rate=22050] [buffer frames=512] [seconds=20] [volume=128]\n",
                     argv[0]);
        return 2;
    }
    const int rate = argument(argc, argv, 2, 22050);
    const int frames = argument(argc, argv, 3, 512);
    const int seconds = argument(argc, argv, 4, 20);
    const int volume = argument(argc, argv, 5, MIX_MAX_VOLUME);
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    Mix_Init(MIX_INIT_OGG);
    if (Mix_OpenAudio(rate, AUDIO_S16SYS, 2, frames) != 0) {
        std::fprintf(stderr, "Mix_OpenAudio: %s\n", Mix_GetError());
        return 1;
    }
    Mix_AllocateChannels(32);
    Mix_VolumeMusic(volume);
    Mix_Music* music = Mix_LoadMUS(argv[1]);
    if (music == nullptr || Mix_PlayMusic(music, -1) != 0) {
        std::fprintf(stderr, "%s: %s\n", argv[1], Mix_GetError());
        return 1;
    }
    SDL_Delay(1000);
    const double cpu = secondsOf(CLOCK_PROCESS_CPUTIME_ID);
    const double wall = secondsOf(CLOCK_MONOTONIC);
    SDL_Delay(static_cast<Uint32>(seconds) * 1000);
    std::printf("core_share %.5f\n",
                (secondsOf(CLOCK_PROCESS_CPUTIME_ID) - cpu) / (secondsOf(CLOCK_MONOTONIC) - wall));
    int deviceRate = 0;
    Uint16 format = 0;
    int channels = 0;
    Mix_QuerySpec(&deviceRate, &format, &channels);
    std::printf("device_rate %d\n", deviceRate);
    // On their way before anything at the exit (a sanitizer's report) could end the process unflushed.
    std::fflush(stdout);
    Mix_HaltMusic();
    Mix_FreeMusic(music);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_Quit();
    return 0;
}
