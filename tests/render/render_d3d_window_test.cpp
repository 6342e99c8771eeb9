// The Direct3D 9 renderer drawing into a real window on the virtual display: clearing, blending,
// the viewport, scissor clipping, draw calls per batch and recovery from a lost device, checked on
// the pixels of the back buffer.

#include "D3DWindowFixture.h"

#include "render/SpriteFrame.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace {

using tarn::Color;
using tarn::Rect;
using tarn_test::D3DWindowTest;
using tarn_test::kBlack;
using tarn_test::kBlue;
using tarn_test::kGreen;
using tarn_test::kRed;
using tarn_test::kWhite;
using tarn_test::rectangle;
using tarn_test::sameRgb;

TEST_F(D3DWindowTest, ClearIsOpaqueWhateverTheColoursAlpha) {
    for (D3DCOLOR color : {0x00000000u, 0x000000FFu, 0x80FF0000u}) {
        render->beginFrame();
        render->clear(Color(color));
        const std::vector<D3DCOLOR>& pixels = endFrame();
        EXPECT_EQ(at(pixels, 0, 0), color | 0xFF000000u);
        EXPECT_EQ(at(pixels, width - 1, height - 1), color | 0xFF000000u);
    }
}

TEST_F(D3DWindowTest, HalfTransparentWhiteOverBlackIsMidGrey) {
    beginFrame();
    render->drawVertexData(rectangle(10, 10, 50, 50, Color(0x80FFFFFF)));
    // A fully transparent shape is dropped by the alpha test and leaves what is under it.
    render->drawVertexData(rectangle(100, 10, 50, 50, Color(0x00FFFFFF)));
    const std::vector<D3DCOLOR>& pixels = endFrame();
    EXPECT_TRUE(sameRgb(at(pixels, 30, 30), 0xFF808080));
    EXPECT_EQ(at(pixels, 120, 30) & 0xFFFFFF, 0u);
    EXPECT_EQ(at(pixels, 5, 5) & 0xFFFFFF, 0u);
}

TEST_F(D3DWindowTest, ShapesLandOnTheirDesignPixelsFromTheTopLeft) {
    beginFrame();
    render->setTransform(glm::translate(glm::mat4(1.0f), glm::vec3(5.0f, 7.0f, 0.0f)));
    render->drawVertexData(rectangle(10, 20, 30, 4, Color(kRed)));
    const tarn_test::D3DWindowTest::Found found = find(endFrame(), kRed);
    EXPECT_EQ(found.bounds, (RECT{15, 27, 45, 31}));
    EXPECT_EQ(found.count, 30 * 4);
}

// The viewport's corners are whole pixels, truncated; identity projection: clip space fills it.
TEST_F(D3DWindowTest, ViewportIsTruncatedAndCountsFromTheTop) {
    render->setProjection(glm::mat4(1.0f));
    render->beginFrame();
    render->clear(Color(0));
    render->setViewport(Rect(10.7f, 0.2f, 100.9f, 50.5f));
    render->setTransform(glm::mat4(1.0f));
    render->drawVertexData(rectangle(-1, -1, 2, 2, Color(kWhite)));
    const tarn_test::D3DWindowTest::Found found = find(endFrame(), kWhite);
    EXPECT_EQ(found.bounds, (RECT{10, 0, 110, 50}));
    EXPECT_EQ(found.count, 100 * 50);
}

// Design units to window pixels with a letterboxed fullscreen design: 952 x 600 on the 1920 x 1200
// display is shown at twice its size 8 pixels from the left, so the input scale is 0.5 and the
// offset (8, 0).
class ScissorTest : public D3DWindowTest {
protected:
    void SetUp() override { openShared({952.0f, 600.0f}, {952.0f, 600.0f}, true); }
};

TEST_F(ScissorTest, DesignClipGoesThroughTransformAndInputMappingExactly) {
    ASSERT_EQ(application->getInputScale(), glm::vec2(0.5f));
    ASSERT_EQ(application->getInputOffset(), glm::vec2(8.0f, 0.0f));
    beginFrame();
    render->setTransform(glm::translate(glm::mat4(1.0f), glm::vec3(30.0f, 40.0f, 0.0f)));
    render->pushClip();
    render->setClip(Rect(0, 0, 100, 20), false);
    render->setTransform(glm::mat4(1.0f));
    render->drawVertexData(rectangle(0, 0, 952, 600, Color(kWhite)));
    render->popClip();
    const tarn_test::D3DWindowTest::Found found = find(endFrame(), kWhite);
    EXPECT_EQ(found.bounds, (RECT{68, 80, 268, 120}));
    EXPECT_EQ(found.count, 200 * 40);
}

TEST_F(ScissorTest, GeometryInsideANestedClipIsClippedByItAfterThePop) {
    beginFrame();
    render->pushClip();
    render->setClip(Rect(100, 100, 400, 400), true);
    render->drawVertexData(rectangle(0, 0, 952, 600, Color(kRed)));
    render->pushClip();
    render->setClip(Rect(300, 300, 400, 400), true);
    // Still gathered when the inner clip is popped.
    render->drawVertexData(rectangle(0, 0, 952, 600, Color(kGreen)));
    render->popClip();
    render->drawVertexData(rectangle(0, 0, 10, 10, Color(kBlue)));
    render->popClip();
    const std::vector<D3DCOLOR>& pixels = endFrame();
    EXPECT_EQ(find(pixels, kGreen).bounds, (RECT{300, 300, 500, 500}));
    EXPECT_EQ(find(pixels, kRed).count, 400 * 400 - 200 * 200);
    // The outer clip again: the blue square at design (0, 0) lies outside it.
    EXPECT_EQ(find(pixels, kBlue).count, 0);
}

TEST_F(ScissorTest, NestedClipOutsideTheCurrentOneDrawsNothing) {
    beginFrame();
    render->pushClip();
    render->setClip(Rect(0, 0, 100, 100), true);
    render->pushClip();
    render->setClip(Rect(500, 500, 50, 50), true);
    render->drawVertexData(rectangle(0, 0, 952, 600, Color(kWhite)));
    render->popClip();
    render->popClip();
    EXPECT_EQ(find(endFrame(), kWhite).count, 0);
}

// Clip rectangles far outside the window, in window pixels (the window is 320 x 240): the scissor
// keeps what of them lies on the back buffer, however far their edges reach.
struct FarClipCase {
    const char* name;
    Rect clip;
    RECT expected;
    int count;
};

void PrintTo(const FarClipCase& farClip, std::ostream* out) {
    *out << farClip.name;
}

class FarClipTest : public D3DWindowTest, public ::testing::WithParamInterface<FarClipCase> {};

TEST_P(FarClipTest, ScissorKeepsWhatLiesOnTheBackBuffer) {
    beginFrame();
    render->pushClip();
    render->setClip(GetParam().clip, true);
    render->drawVertexData(rectangle(0, 0, 320, 240, Color(kWhite)));
    render->popClip();
    const tarn_test::D3DWindowTest::Found found = find(endFrame(), kWhite);
    EXPECT_EQ(found.count, GetParam().count);
    if (GetParam().count > 0) {
        EXPECT_EQ(found.bounds, GetParam().expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    RenderD3D, FarClipTest,
    ::testing::Values(FarClipCase{"around_the_window", Rect(-3e9f, -3e9f, 6e9f, 6e9f), RECT{0, 0, 320, 240},
                                  320 * 240},
                      FarClipCase{"from_inside_to_far_beyond", Rect(100, 50, 1e10f, 1e10f),
                                  RECT{100, 50, 320, 240}, 220 * 190},
                      FarClipCase{"a_column_from_far_above_to_far_below", Rect(20, -3e9f, 10, 1e10f),
                                  RECT{20, 0, 30, 240}, 10 * 240},
                      FarClipCase{"far_to_the_left", Rect(-5e9f, 0, 1e9f, 240), RECT{}, 0},
                      FarClipCase{"far_to_the_right", Rect(4e9f, 0, 10, 10), RECT{}, 0}),
    [](const ::testing::TestParamInfo<FarClipCase>& info) { return std::string(info.param.name); });

struct DrawCallCase {
    const char* name;
    void (*draw)(tarn::d3d::RenderD3D& render, const std::shared_ptr<tarn::Texture>& atlas,
                 const std::shared_ptr<tarn::Texture>& other);
    unsigned drawCalls;
};

class DrawCallTest : public D3DWindowTest, public ::testing::WithParamInterface<DrawCallCase> {};

TEST_P(DrawCallTest, OneDrawCallPerRunOfTextureAndClip) {
    const auto atlas = upload(
        tarn_test::bitmapOf(std::vector<uint8_t>(16 * 16 * 4, 0xFF), 16, 16, tarn::PIXEL_FORMAT_RGBA8888));
    const auto other =
        upload(tarn_test::bitmapOf(std::vector<uint8_t>(4, 0xFF), 1, 1, tarn::PIXEL_FORMAT_RGBA8888));
    beginFrame();
    GetParam().draw(*render, atlas, other);
    endFrame();
    EXPECT_EQ(render->getDrawCalls(), GetParam().drawCalls);
}

INSTANTIATE_TEST_SUITE_P(
    RenderD3D, DrawCallTest,
    ::testing::Values(DrawCallCase{"sprites_of_one_atlas",
                                   [](tarn::d3d::RenderD3D& r, const auto& atlas, const auto&) {
                                       for (int i = 0; i < 500; ++i) {
                                           tarn::SpriteFrame frame(atlas);
                                           r.pushTransform();
                                           r.multiplyTransform(
                                               glm::translate(glm::mat4(1.0f), glm::vec3(i % 300, i / 2, 0)));
                                           frame.draw();
                                           r.popTransform();
                                       }
                                   },
                                   1},
                      DrawCallCase{"texture_changes",
                                   [](tarn::d3d::RenderD3D& r, const auto& atlas, const auto& other) {
                                       for (const auto* texture : {&atlas, &atlas, &other, &atlas}) {
                                           r.bindTexture(*texture);
                                           r.drawVertexData(rectangle(0, 0, 8, 8, Color(kWhite)));
                                       }
                                   },
                                   3},
                      DrawCallCase{"clip_changes",
                                   [](tarn::d3d::RenderD3D& r, const auto& atlas, const auto&) {
                                       r.bindTexture(atlas);
                                       r.drawVertexData(rectangle(0, 0, 8, 8, Color(kWhite)));
                                       r.pushClip();
                                       r.setClip(Rect(0, 0, 4, 4), true);
                                       r.drawVertexData(rectangle(0, 0, 8, 8, Color(kWhite)));
                                       r.popClip();
                                       r.drawVertexData(rectangle(0, 0, 8, 8, Color(kWhite)));
                                   },
                                   3},
                      DrawCallCase{"nothing_drawn",
                                   [](tarn::d3d::RenderD3D& r, const auto& atlas, const auto& other) {
                                       r.bindTexture(atlas);
                                       r.bindTexture(other);
                                       r.setClip(Rect(0, 0, 4, 4), true);
                                       r.disableClip();
                                   },
                                   0}),
    [](const ::testing::TestParamInfo<DrawCallCase>& info) { return std::string(info.param.name); });

// More sprites than 16-bit indices address: the batch goes out before it is full, so the last sprite
// is drawn with its own vertices rather than wrapped onto the first ones.
TEST_F(D3DWindowTest, BatchBeyondSixteenBitIndicesIsSubmittedFirst) {
    beginFrame();
    const size_t spritesPerBatch = tarn::BaseRender::kMaxBatchVertices / 4;
    for (size_t i = 0; i < spritesPerBatch; ++i) {
        render->drawVertexData(rectangle(0, 0, 2, 2, Color(kGreen)));
    }
    render->drawVertexData(rectangle(100, 100, 4, 4, Color(kRed)));
    const std::vector<D3DCOLOR>& pixels = endFrame();
    EXPECT_EQ(render->getDrawCalls(), 2u);
    EXPECT_EQ(find(pixels, kRed).bounds, (RECT{100, 100, 104, 104}));
    EXPECT_EQ(at(pixels, 0, 0), kGreen);
}

// Batches of one texture go to the device together when nothing drawn between them overlaps them,
// and the picture is the one drawn in order: a red square over the green one stays on top of it; a
// square off the window is not drawn at all.
TEST_F(D3DWindowTest, BatchesOfOneTextureAreDrawnTogetherWhereNothingBetweenThemOverlaps) {
    const auto red = upload(tarn_test::bitmapOf({0xFF, 0x00, 0x00, 0xFF}, 1, 1, tarn::PIXEL_FORMAT_RGBA8888));
    const auto green =
        upload(tarn_test::bitmapOf({0x00, 0xFF, 0x00, 0xFF}, 1, 1, tarn::PIXEL_FORMAT_RGBA8888));
    const auto blue =
        upload(tarn_test::bitmapOf({0x00, 0x00, 0xFF, 0xFF}, 1, 1, tarn::PIXEL_FORMAT_RGBA8888));
    beginFrame();
    const auto square = [this](const std::shared_ptr<tarn::Texture>& texture, float x, float y, float side) {
        render->bindTexture(texture);
        render->drawVertexData(rectangle(x, y, side, side, Color(kWhite)));
    };
    square(red, 0, 0, 20);
    square(green, 10, 10, 20);
    square(red, 20, 20, 10);
    square(green, 100, 0, 10);
    square(blue, static_cast<float>(width) + 1.0f, 0, 10);
    square(red, 50, 0, 10);
    const std::vector<D3DCOLOR>& pixels = endFrame();
    EXPECT_EQ(render->getDrawCalls(), 6u);
    // The first red square, the green ones, the red one over green with the last one.
    EXPECT_EQ(render->getDeviceDrawCalls(), 3u);
    EXPECT_TRUE(sameRgb(at(pixels, 5, 5), kRed));
    EXPECT_TRUE(sameRgb(at(pixels, 15, 15), kGreen));
    EXPECT_TRUE(sameRgb(at(pixels, 25, 25), kRed));
    EXPECT_TRUE(sameRgb(at(pixels, 105, 5), kGreen));
    EXPECT_TRUE(sameRgb(at(pixels, 55, 5), kRed));
    EXPECT_EQ(find(pixels, kRed).count, 20 * 20 - 10 * 10 + 10 * 10 + 10 * 10);
}

// The device is lost (another program took the display), comes back, fails its first reset and then
// resets: frames run without drawing meanwhile and drawing resumes afterwards.
TEST_F(D3DWindowTest, LostDeviceDrawsNothingUntilItIsResetThenDrawingResumes) {
    IDirect3DDevice9* device = render->getDevice();
    beginFrame();
    render->drawVertexData(rectangle(10, 10, 20, 20, Color(kRed)));
    EXPECT_EQ(at(endFrame(), 15, 15), kRed);

    device->SimulateDeviceLoss();
    beginFrame();
    render->drawVertexData(rectangle(10, 10, 20, 20, Color(kGreen)));
    EXPECT_NE(at(endFrame(), 15, 15), kGreen);

    device->SimulateDeviceReturn(1);
    const auto start = std::chrono::steady_clock::now();
    beginFrame();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100))
        << "a failed reset pauses before the next frame";
    render->drawVertexData(rectangle(10, 10, 20, 20, Color(kGreen)));
    EXPECT_NE(at(endFrame(), 15, 15), kGreen);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);

    beginFrame();
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    render->drawVertexData(rectangle(10, 10, 20, 20, Color(kBlue)));
    const std::vector<D3DCOLOR>& pixels = endFrame();
    EXPECT_EQ(at(pixels, 15, 15), kBlue);
    EXPECT_EQ(at(pixels, 5, 5), kBlack);
}

// Displays of other refresh rates beside the one the window lies on.
class TwoDisplays final : public IDirect3D9 {
public:
    // Adapter 0 shows on another monitor than the window's; windowAdapter on the window's.
    explicit TwoDisplays(UINT windowAdapter) : windowAdapter(windowAdapter) {}
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    UINT GetAdapterCount() override { return 3; }
    HMONITOR GetAdapterMonitor(UINT adapter) override {
        const HMONITOR own = MonitorFromWindow(tarn::mainWindowHandle, MONITOR_DEFAULTTONEAREST);
        // Another display's handle: one the window's is not.
        const auto other = reinterpret_cast<HMONITOR>(reinterpret_cast<std::uintptr_t>(own) + 100 + adapter);
        return adapter == windowAdapter ? own : other;
    }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
        const UINT rates[] = {60, 144, 75};
        if (mode == nullptr || adapter >= 3) {
            return D3DERR_INVALIDCALL;
        }
        *mode = D3DDISPLAYMODE{1920, 1080, rates[adapter], D3DFMT_X8R8G8B8};
        return D3D_OK;
    }
    HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*, IDirect3DDevice9**) override {
        return D3DERR_NOTAVAILABLE;
    }

private:
    UINT windowAdapter;
};

// Frames are paced by the refresh rate of the display the window lies on, not of the first display,
// and the window's move (WM_MOVE) has it read again.
TEST_F(D3DWindowTest, TheRefreshRateIsTheWindowsOwnDisplays) {
    const UINT rates[] = {60, 144, 75};
    for (UINT windowAdapter : {1u, 2u, 0u}) {
        TwoDisplays displays(windowAdapter);
        render->readDisplayMode(displays);
        EXPECT_EQ(render->getDisplayAdapter(), windowAdapter);
        EXPECT_EQ(render->getRefreshRate(), rates[windowAdapter]);
    }
    TwoDisplays displays(1);
    render->readDisplayMode(displays);
    // The one real display of the test's X server is the window's.
    SendMessageW(tarn::mainWindowHandle, WM_MOVE, 0, 0);
    EXPECT_EQ(render->getDisplayAdapter(), 0u);
    D3DDISPLAYMODE mode{};
    IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(direct3d, nullptr);
    ASSERT_EQ(direct3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(render->getRefreshRate(), mode.RefreshRate);
    direct3d->Release();
}

// Switching between windowed and fullscreen resets the device with the new back-buffer size; the
// buffers survive and the next frame draws at once.
TEST_F(D3DWindowTest, ResizeKeepsDrawing) {
    render->resize({200.0f, 100.0f});
    EXPECT_EQ(render->getPresentParameters().BackBufferWidth, 200u);
    EXPECT_EQ(render->getPresentParameters().BackBufferHeight, 100u);
    render->resize({320.0f, 240.0f});
    beginFrame();
    render->drawVertexData(rectangle(10, 10, 20, 20, Color(kRed)));
    EXPECT_EQ(at(endFrame(), 15, 15), kRed);
}

// The Full screen check box switches the window while a frame is under way (its change is delivered
// inside the frame), unlike Alt+Return between frames. Either way the frames after it are drawn for
// the window's new size: the whole design fills the letterboxed screen (952 x 600 at twice its size, 8
// pixels from the left) or the window, from its top. The display takes a moment to give the window
// its size, so the frames are drawn, as the game draws them, until they show it: a generous half
// minute at most.
class SwitchDuringAFrameTest : public D3DWindowTest {
protected:
    void SetUp() override { open({952.0f, 600.0f}, {952.0f, 600.0f}, false); }
};

TEST_F(SwitchDuringAFrameTest, TheFramesAfterItAreDrawnForTheWindowsNewSize) {
    struct Case {
        bool fullscreen;
        RECT design;
    };
    for (const Case& each : {Case{true, RECT{8, 0, 1912, 1200}}, Case{false, RECT{0, 0, 952, 600}}}) {
        SCOPED_TRACE(each.fullscreen ? "to the full screen" : "to the window");
        beginFrame();
        render->drawVertexData(rectangle(0, 0, 952, 600, Color(kGreen)));
        windowObject->setFullscreen(each.fullscreen);
        render->endFrame();
        settle({952.0f, 600.0f}, each.fullscreen);
        width = static_cast<int>(render->getPresentParameters().BackBufferWidth);
        height = static_cast<int>(render->getPresentParameters().BackBufferHeight);
        // The application's next frame begins with the viewport for the new mode.
        application->calculateViewport();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        RECT drawn{};
        do {
            MSG message{};
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                DispatchMessageW(&message);
            }
            beginFrame();
            render->drawVertexData(rectangle(0, 0, 952, 600, Color(kRed)));
            drawn = find(endFrame(), kRed).bounds;
        } while (!(drawn == each.design) && std::chrono::steady_clock::now() < deadline);
        EXPECT_EQ(drawn, each.design);
    }
}

// A frame recorded like the one on the screen is neither drawn nor presented; a change of any pixel's
// source, a resize, a lost device, an expose of the window (WM_PAINT) and the focus regained each
// make the next frame drawn and presented again, and what it shows is the frame's picture.
TEST_F(D3DWindowTest, AStillFrameIsNotDrawnAgainUntilSomethingChanges) {
    auto frame = [this](float x, tarn::Color color) {
        render->beginFrame();
        render->clear(Color(0));
        render->setViewport(application->getViewport());
        render->setTransform(glm::mat4(1.0f));
        render->drawVertexData(rectangle(x, 10, 20, 20, color));
        render->endFrame();
    };
    auto presentedAfter = [this](const std::function<void()>& work) {
        const unsigned long before = render->getPresentedFrames();
        work();
        return render->getPresentedFrames() - before;
    };
    frame(10, Color(kRed));
    EXPECT_EQ(presentedAfter([&] { frame(10, Color(kRed)); }), 0u) << "unchanged";
    EXPECT_EQ(presentedAfter([&] { frame(10, Color(kRed)); }), 0u) << "unchanged again";
    EXPECT_EQ(presentedAfter([&] { frame(11, Color(kRed)); }), 1u) << "moved";
    EXPECT_EQ(presentedAfter([&] { frame(11, Color(kGreen)); }), 1u) << "recoloured";
    EXPECT_EQ(presentedAfter([&] { frame(11, Color(kGreen)); }), 0u) << "still";
    EXPECT_EQ(presentedAfter([&] {
                  SendMessageW(tarn::mainWindowHandle, WM_PAINT, 0, 0);
                  frame(11, Color(kGreen));
              }),
              1u)
        << "exposed";
    EXPECT_EQ(presentedAfter([&] {
                  render->resize({320.0f, 240.0f});
                  frame(11, Color(kGreen));
              }),
              1u)
        << "resized";
    // Another window may have drawn over this one while it was in the background.
    EXPECT_EQ(presentedAfter([&] {
                  SendMessageW(tarn::mainWindowHandle, WM_ACTIVATEAPP, TRUE, 0);
                  frame(11, Color(kGreen));
              }),
              1u)
        << "focused again";
    render->getDevice()->SimulateDeviceLoss();
    frame(11, Color(kGreen));
    render->getDevice()->SimulateDeviceReturn(0);
    EXPECT_EQ(presentedAfter([&] { frame(11, Color(kGreen)); }), 1u) << "device back";

    // The picture drawn again is the frame's own.
    SendMessageW(tarn::mainWindowHandle, WM_PAINT, 0, 0);
    beginFrame();
    render->drawVertexData(rectangle(11, 10, 20, 20, Color(kGreen)));
    const std::vector<D3DCOLOR>& pixels = endFrame();
    EXPECT_EQ(find(pixels, kGreen).bounds, (RECT{11, 10, 31, 30}));
}

// An opaque picture over the whole viewport hides what was drawn before it: the frame shows it and
// what comes after it, drawn without blending (a translucent vertex colour would show otherwise).
TEST_F(D3DWindowTest, AnOpaqueFullScreenPictureShowsWhatIsDrawnOverIt) {
    const auto opaque =
        upload(tarn_test::bitmapOf(std::vector<uint8_t>(4 * 4 * 4, 0xFF), 4, 4, tarn::PIXEL_FORMAT_RGBA8888));
    beginFrame();
    render->drawVertexData(rectangle(0, 0, 40, 40, Color(kRed)));
    render->bindTexture(opaque);
    render->drawVertexData(
        rectangle(0, 0, static_cast<float>(width), static_cast<float>(height), Color(kBlue)));
    render->unbindTexture();
    render->drawVertexData(rectangle(10, 10, 10, 10, Color(0x80FFFFFF)));
    const std::vector<D3DCOLOR>& pixels = endFrame();
    EXPECT_EQ(find(pixels, kRed).count, 0);
    EXPECT_EQ(at(pixels, 30, 30), kBlue);
    EXPECT_TRUE(sameRgb(at(pixels, 15, 15), 0xFF7F7FFF, 3));
}

// A full-screen picture with translucent pixels hides nothing: what lies under it shows through each
// translucent pixel, blended, whether all of its pixels are translucent or a single one is.
TEST_F(D3DWindowTest, AFullScreenPictureWithTranslucentPixelsIsBlendedOverWhatLiesUnderIt) {
    // A picture of the viewport's size, one texel per pixel, white at alpha 0x80 where translucent.
    auto picture = [this](bool everyPixelTranslucent) {
        std::vector<uint8_t> bytes(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0xFF);
        for (size_t pixel = 0; pixel < bytes.size() / 4; ++pixel) {
            if (everyPixelTranslucent || pixel == static_cast<size_t>(5 * width + 5)) {
                bytes[pixel * 4 + 3] = 0x80;
            }
        }
        return upload(tarn_test::bitmapOf(bytes, width, height, tarn::PIXEL_FORMAT_RGBA8888));
    };
    // White at alpha 0x80 over red.
    const D3DCOLOR blended = 0xFFFF8080;
    struct Case {
        const char* name;
        bool everyPixelTranslucent;
        D3DCOLOR elsewhere;
    };
    const Case cases[] = {{"every pixel", true, blended}, {"one pixel", false, kWhite}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto texture = picture(c.everyPixelTranslucent);
        beginFrame();
        render->drawVertexData(
            rectangle(0, 0, static_cast<float>(width), static_cast<float>(height), Color(kRed)));
        render->bindTexture(texture);
        render->drawVertexData(
            rectangle(0, 0, static_cast<float>(width), static_cast<float>(height), Color(kWhite)));
        render->unbindTexture();
        const std::vector<D3DCOLOR>& pixels = endFrame();
        EXPECT_TRUE(sameRgb(at(pixels, 5, 5), blended));
        EXPECT_TRUE(sameRgb(at(pixels, 100, 100), c.elsewhere));
    }
}

} // namespace
