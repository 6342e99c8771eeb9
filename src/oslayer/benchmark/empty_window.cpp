// The reference for the game's memory and CPU in a window: an empty SDL window with an OpenGL
// context (as the platform layer makes them) showing one texture over the whole window, presented
// with vertical sync for the given seconds. Prints its peak resident size (KiB: the larger of its
// high-water mark and its resident size read after each frame), the high-water mark alone and the
// share of one core it used over the last half of the time (every thread of the process), one
// "key value" a line.
// The screens benchmark runs it beside the game in the same run.
//
//   empty_window [width=1280] [height=720] [seconds=6]

#include "core/benchmark/BenchmarkSupport.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

using tarn_benchmark::residentKilobytes;

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int argument(int argc, char** argv, int index, int fallback) {
    return argc > index ? std::max(1, std::atoi(argv[index])) : fallback;
}

} // namespace

int main(int argc, char** argv) {
    const int width = argument(argc, argv, 1, 1280);
    const int height = argument(argc, argv, 2, 720);
    const int seconds = argument(argc, argv, 3, 6);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("empty", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                          height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "no window or context: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(1);
    // One texture, 256 x 256 RGBA.
    std::vector<unsigned char> pixels(256 * 256 * 4, 0xC0);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glEnable(GL_TEXTURE_2D);

    long sampled = 0;
    const Uint32 start = SDL_GetTicks();
    const Uint32 total = static_cast<Uint32>(seconds) * 1000u;
    double cpuAtHalf = -1.0;
    Uint32 half = 0;
    for (bool running = true; running && SDL_GetTicks() - start < total;) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            running = running && event.type != SDL_QUIT;
        }
        glClear(GL_COLOR_BUFFER_BIT);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(-1, -1);
        glTexCoord2f(1, 0);
        glVertex2f(1, -1);
        glTexCoord2f(1, 1);
        glVertex2f(1, 1);
        glTexCoord2f(0, 1);
        glVertex2f(-1, 1);
        glEnd();
        SDL_GL_SwapWindow(window);
        sampled = std::max(sampled, residentKilobytes());
        if (cpuAtHalf < 0.0 && SDL_GetTicks() - start >= total / 2) {
            cpuAtHalf = processCpuSeconds();
            half = SDL_GetTicks();
        }
    }
    const double cpu = processCpuSeconds() - cpuAtHalf;
    const double wall = static_cast<double>(SDL_GetTicks() - half) / 1000.0;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak_kib %ld\nhwm_kib %ld\ncore_share %.3f\n", std::max(usage.ru_maxrss, sampled),
                usage.ru_maxrss, wall > 0.0 ? cpu / wall : 0.0);
    // On their way before anything at the exit (a sanitizer's report) could end the process unflushed.
    std::fflush(stdout);
    // The rest goes with the process, as the game's window does: SDL_Quit would unload the OpenGL
    // driver before the leak checker could name the driver's own blocks.
    glDeleteTextures(1, &texture);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    return 0;
}
