#pragma once

// A real window with the Direct3D 9 renderer on the virtual display, and helpers that draw a frame
// and read the back buffer before it is presented.

#include "core/Application.h"
#include "core/Color.h"
#include "core/Rect.h"
#include "oslayer/d3d9.h"
#include "platform/WindowWin.h"
#include "render/BaseRender.h"
#include "render/Bitmap.h"
#include "render/FrameCache.h"
#include "render/Texture.h"
#include "render/VertexData.h"
#include "render/d3d/RenderD3D.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tarn_test {

// A game whose design size and windowed client size the test chooses.
class PixelApplication : public tarn::Application {
public:
    PixelApplication(glm::vec2 design, glm::vec2 window) : design(design), window(window) {}
    glm::vec2 designSize() override { return design; }
    glm::vec2 defaultWindowSize() override { return window; }
    void setup() override {}

private:
    glm::vec2 design;
    glm::vec2 window;
};

inline tarn::VertexData rectangle(float x, float y, float width, float height, tarn::Color color,
                                  glm::vec4 uv = glm::vec4(0.0f, 0.0f, 1.0f, 1.0f)) {
    tarn::VertexData data;
    data.vertices = {{x, y, 0.0f, color, uv.x, uv.y},
                     {x + width, y, 0.0f, color, uv.z, uv.y},
                     {x + width, y + height, 0.0f, color, uv.z, uv.w},
                     {x, y + height, 0.0f, color, uv.x, uv.w}};
    data.indices = {0, 1, 3, 3, 1, 2};
    return data;
}

inline std::shared_ptr<tarn::Bitmap> bitmapOf(const std::vector<uint8_t>& bytes, int width, int height,
                                              tarn::PixelFormat format) {
    return std::make_shared<tarn::Bitmap>(tarn::ByteBuffer(bytes.data(), bytes.size()), width, height,
                                          format);
}

// Opaque colours the pixel tests draw and expect.
constexpr D3DCOLOR kBlack = 0xFF000000;
constexpr D3DCOLOR kWhite = 0xFFFFFFFF;
constexpr D3DCOLOR kRed = 0xFFFF0000;
constexpr D3DCOLOR kGreen = 0xFF00FF00;
constexpr D3DCOLOR kBlue = 0xFF0000FF;

// Whether two colours agree in red, green and blue within a tolerance (the back buffer's alpha is
// whatever blending left). The plain answer, for searches over every pixel of a frame.
inline bool closeRgb(D3DCOLOR actual, D3DCOLOR expected, int tolerance = 2) {
    for (int shift : {16, 8, 0}) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (a - e > tolerance || e - a > tolerance) {
            return false;
        }
    }
    return true;
}

// The same as an assertion's result, naming both colours when they differ.
inline ::testing::AssertionResult sameRgb(D3DCOLOR actual, D3DCOLOR expected, int tolerance = 2) {
    if (closeRgb(actual, expected, tolerance)) {
        return ::testing::AssertionSuccess();
    }
    char text[64];
    std::snprintf(text, sizeof(text), "0x%08X is not 0x%08X", actual, expected);
    return ::testing::AssertionFailure() << text;
}

// Design units are window pixels unless a test asks for a letterboxed fullscreen design.
class D3DWindowTest : public ::testing::Test {
protected:
    // A window of the case's own.
    void open(glm::vec2 design, glm::vec2 window, bool fullscreen) {
        application = new PixelApplication(design, window);
        tarn::setApplication(application);
        application->setFullscreen(fullscreen);
        windowObject = new tarn::WindowWin(application->getWindowSize(), fullscreen);
        render = windowObject->getRenderer();
        // Never destroyed, so they stay reachable until the process ends.
        static auto* kept = new std::vector<std::pair<PixelApplication*, tarn::WindowWin*>>();
        kept->emplace_back(application, windowObject);
        ready(window, fullscreen);
    }

    // The window that the cases asking for the same design, window size and mode share: a window is
    // most of what a case costs, the software renderer's context behind it taking tens of megabytes
    // of fresh memory under the sanitizers. Each case draws its own figures and takes the window over
    // as the first found it: the current application, renderer and window again, the viewport and
    // projection worked out anew, nothing taken as already on screen, no texture bound and the colour
    // white. A case about the window itself (switching its mode) opens one of its own instead.
    void openShared(glm::vec2 design = {320.0f, 240.0f}, glm::vec2 window = {320.0f, 240.0f},
                    bool fullscreen = false) {
        struct Shared {
            PixelApplication* application;
            tarn::WindowWin* window;
            HWND handle;
        };
        static auto* windows = new std::map<std::vector<float>, Shared>();
        const std::vector<float> key = {design.x, design.y, window.x, window.y, fullscreen ? 1.0f : 0.0f};
        auto found = windows->find(key);
        if (found == windows->end()) {
            open(design, window, fullscreen);
            (*windows)[key] = {application, windowObject, tarn::mainWindowHandle};
            return;
        }
        application = found->second.application;
        windowObject = found->second.window;
        tarn::setApplication(application);
        tarn::mainWindowHandle = found->second.handle;
        render = windowObject->getRenderer();
        tarn::BaseRender::setCurrent(render);
        tarn::FrameCache::instance().setRenderer(render);
        render->invalidatePresented();
        render->unbindTexture();
        render->setColor(tarn::Color(0xFFFFFFFF));
        ready(window, fullscreen);
    }

    void SetUp() override { openShared(); }

    // The windows, their renderers and the applications live as long as the process, as in the game.
    void TearDown() override { tarn::setApplication(nullptr); }

    void ready(glm::vec2 window, bool fullscreen) {
        ASSERT_NE(render->getDevice(), nullptr);
        settle(window, fullscreen);
        application->calculateViewport();
        application->updateProjection();
        width = static_cast<int>(render->getPresentParameters().BackBufferWidth);
        height = static_cast<int>(render->getPresentParameters().BackBufferHeight);
    }

    // Waits until the window has the size it was made with (the whole screen when fullscreen) and the
    // back buffer has followed it, dispatching what the display sends meanwhile; a generous half
    // minute at most.
    void settle(glm::vec2 window, bool fullscreen) {
        const LONG wantedWidth = fullscreen ? GetSystemMetrics(SM_CXSCREEN) : static_cast<LONG>(window.x);
        const LONG wantedHeight = fullscreen ? GetSystemMetrics(SM_CYSCREEN) : static_cast<LONG>(window.y);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        RECT client{};
        for (;;) {
            MSG message{};
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                DispatchMessageW(&message);
            }
            GetClientRect(tarn::mainWindowHandle, &client);
            const D3DPRESENT_PARAMETERS& buffer = render->getPresentParameters();
            if (client.right == wantedWidth && client.bottom == wantedHeight &&
                static_cast<LONG>(buffer.BackBufferWidth) == wantedWidth &&
                static_cast<LONG>(buffer.BackBufferHeight) == wantedHeight) {
                return;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the window stayed " << client.right << " x " << client.bottom
                              << ", its back buffer " << buffer.BackBufferWidth << " x "
                              << buffer.BackBufferHeight;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // The start of a frame as the application makes it.
    void beginFrame() {
        render->beginFrame();
        render->clear(tarn::Color(0));
        render->setViewport(application->getViewport());
        render->setTransform(glm::mat4(1.0f));
    }

    // Submits what is left and reads the whole back buffer, then presents. The pixels are there until
    // the next frame is read: one buffer serves every frame of the process, where a new one for each
    // (nine megabytes on the full screen) would be fresh memory every time under the sanitizers.
    const std::vector<D3DCOLOR>& endFrame() {
        static auto* pixels = new std::vector<D3DCOLOR>();
        render->drawRecordedFrame();
        pixels->assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        const RECT whole{0, 0, width, height};
        EXPECT_EQ(render->getDevice()->ReadBackBuffer(whole, pixels->data()), D3D_OK);
        render->endFrame();
        return *pixels;
    }

    D3DCOLOR at(const std::vector<D3DCOLOR>& pixels, int x, int y) const {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }

    // The smallest rectangle holding every pixel of the colour, and how many there are.
    struct Found {
        RECT bounds;
        int count;
    };
    Found find(const std::vector<D3DCOLOR>& pixels, D3DCOLOR color) const {
        Found found{{width, height, 0, 0}, 0};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (((at(pixels, x, y) ^ color) & 0xFFFFFF) == 0) {
                    ++found.count;
                    found.bounds.left = std::min<LONG>(found.bounds.left, x);
                    found.bounds.top = std::min<LONG>(found.bounds.top, y);
                    found.bounds.right = std::max<LONG>(found.bounds.right, x + 1);
                    found.bounds.bottom = std::max<LONG>(found.bounds.bottom, y + 1);
                }
            }
        }
        return found;
    }

    std::shared_ptr<tarn::Texture> upload(std::shared_ptr<tarn::Bitmap> bitmap) {
        std::shared_ptr<tarn::Texture> texture = render->createTexture();
        texture->setBitmap(std::move(bitmap));
        texture->upload();
        return texture;
    }

    PixelApplication* application = nullptr;
    tarn::WindowWin* windowObject = nullptr;
    tarn::d3d::RenderD3D* render = nullptr;
    int width = 0;
    int height = 0;
};

// The process's first window is made, and draws a frame, before any case runs, so that the software
// renderer's first per-thread memory is taken at the same point whatever order the cases run in. The
// leak checker misreads such a block when it happens to start 16 bytes into a page, and fails the
// process at its end; a test program must not pass in one order and fail in another.
class FirstWindowBeforeAnyCase : public ::testing::Environment {
public:
    void SetUp() override {
        struct Opener : D3DWindowTest {
            void TestBody() override {}
            void drawOnce() {
                openShared();
                beginFrame();
                render->drawVertexData(rectangle(0.0f, 0.0f, 8.0f, 8.0f, tarn::Color(kWhite)));
                endFrame();
                TearDown();
            }
        };
        Opener().drawOnce();
    }
};

inline ::testing::Environment* const firstWindowBeforeAnyCase =
    ::testing::AddGlobalTestEnvironment(new FirstWindowBeforeAnyCase());

} // namespace tarn_test

inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline std::ostream& operator<<(std::ostream& out, const RECT& r) {
    return out << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}
