#pragma once

// SDL loads the OpenGL library with the first OpenGL window and unloads it with the last; each load
// makes a throwaway context to read the library's extensions, for the software renderer tens of
// megabytes of fresh memory under the sanitizers. The game's one window lives as long as the process,
// so its library is loaded once: a test program that makes and destroys window after window keeps it
// loaded for its whole run in the same way, from before its first case.

#include "oslayer/d3d9.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace tarn_test {

class OpenGlKeptLoaded : public ::testing::Environment {
public:
    void SetUp() override {
        // The layer starts SDL's video as the game does.
        IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(direct3d, nullptr) << "no display";
        direct3d->Release();
        ASSERT_EQ(SDL_GL_LoadLibrary(nullptr), 0) << SDL_GetError();
    }
};

inline ::testing::Environment* const openGlKeptLoaded =
    ::testing::AddGlobalTestEnvironment(new OpenGlKeptLoaded());

} // namespace tarn_test
