// The layer's Direct3D 9 device on a real (virtual) display: what it accepts and refuses, locks,
// references held by the device, and a device released before its resources.

#include "oslayer/OpenGlKeptLoaded.h"
#include "oslayer/d3d9.h"
#include "oslayer/win32.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

LRESULT plainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

constexpr const WCHAR* kClassName = u"D3D9TESTCLASS";

// The cases of a suite share its window and, while none releases it, its device: a device is an
// OpenGL context of the software renderer, most of what a case costs. Each case finds the device as
// a new one is, its state reset (as a reset sets it) and the general program allowed; and leaves it
// holding no reference of the case's.
class DeviceTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = plainProcedure;
        windowClass.lpszClassName = kClassName;
        if (RegisterClassExW(&windowClass) == 0) {
            return;
        }
        suiteWindow = CreateWindowExW(0, kClassName, u"device test", WS_POPUP | WS_VISIBLE, 0, 0, 64, 64,
                                      nullptr, nullptr, nullptr);
        suiteDirect3d = Direct3DCreate9(D3D_SDK_VERSION);
    }

    static void TearDownTestSuite() {
        if (suiteDevice != nullptr) {
            EXPECT_EQ(suiteDevice->Release(), 0u);
            suiteDevice = nullptr;
        }
        if (suiteDirect3d != nullptr) {
            suiteDirect3d->Release();
            suiteDirect3d = nullptr;
        }
        DestroyWindow(suiteWindow);
        suiteWindow = nullptr;
        UnregisterClassW(kClassName, nullptr);
    }

    void SetUp() override {
        window = suiteWindow;
        direct3d = suiteDirect3d;
        ASSERT_NE(window, nullptr) << oslayer::lastErrorText();
        ASSERT_NE(direct3d, nullptr);
        D3DPRESENT_PARAMETERS parameters{};
        parameters.Windowed = TRUE;
        parameters.hDeviceWindow = window;
        if (suiteDevice != nullptr && suiteDevice->Reset(&parameters) != D3D_OK) {
            // Left in a state no reset mends (a case that failed in a scene): a new one.
            suiteDevice->Release();
            suiteDevice = nullptr;
        }
        if (suiteDevice == nullptr) {
            ASSERT_EQ(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, 0, &parameters,
                                             &suiteDevice),
                      D3D_OK)
                << oslayer::lastErrorText();
        }
        device = suiteDevice;
        device->UseGeneralProgramOnly(FALSE);
    }

    void TearDown() override {
        if (device != nullptr) {
            if (quadVertices != nullptr || quadIndices != nullptr) {
                device->SetStreamSource(0, nullptr, 0, 0);
                device->SetIndices(nullptr);
            }
            if (quadVertices != nullptr) {
                quadVertices->Release();
            }
            if (quadIndices != nullptr) {
                quadIndices->Release();
            }
            // The suite's reference and this one: nothing of the case holds the device.
            EXPECT_EQ(device->AddRef(), 2u);
            device->Release();
        } else {
            // The case released the device itself.
            suiteDevice = nullptr;
        }
    }

    // A vertex in the renderer's layout: position, colour, texture coordinates (FVF 0x142).
    struct QuadVertex {
        float x, y, z;
        D3DCOLOR color;
        float u, v;
    };

    // Puts the four corners into buffers of the device and makes them the source of the next draws,
    // two triangles; the fixture releases the buffers.
    void useQuad(const QuadVertex (&quad)[4]) {
        const uint16_t order[] = {0, 1, 2, 0, 2, 3};
        ASSERT_EQ(device->CreateVertexBuffer(sizeof(quad), 0, 0x142, D3DPOOL_MANAGED, &quadVertices, nullptr),
                  D3D_OK);
        ASSERT_EQ(device->CreateIndexBuffer(sizeof(order), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &quadIndices,
                                            nullptr),
                  D3D_OK);
        void* data = nullptr;
        ASSERT_EQ(quadVertices->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
        std::memcpy(data, quad, sizeof(quad));
        quadVertices->Unlock();
        ASSERT_EQ(quadIndices->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
        std::memcpy(data, order, sizeof(order));
        quadIndices->Unlock();
        device->SetStreamSource(0, quadVertices, 0, sizeof(QuadVertex));
        device->SetIndices(quadIndices);
        device->SetFVF(0x142);
    }

    static inline HWND suiteWindow = nullptr;
    static inline IDirect3D9* suiteDirect3d = nullptr;
    static inline IDirect3DDevice9* suiteDevice = nullptr;

    HWND window = nullptr;
    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexBuffer9* quadVertices = nullptr;
    IDirect3DIndexBuffer9* quadIndices = nullptr;
};

struct TextureCase {
    UINT width;
    UINT height;
    UINT levels;
    D3DFORMAT format;
    D3DPOOL pool;
    HRESULT expected;
};

TEST_F(DeviceTest, TexturesOfAnySizeInTheOfferedFormatsOnly) {
    const TextureCase cases[] = {
        {3, 5, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3D_OK},
        {1000, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, D3D_OK},
        {7, 7, 1, D3DFMT_A8, D3DPOOL_MANAGED, D3D_OK},
        {2, 2, 1, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, D3D_OK},
        {2, 2, 1, D3DFMT_A1R5G5B5, D3DPOOL_MANAGED, D3D_OK},
        {2, 2, 1, D3DFMT_R5G6B5, D3DPOOL_MANAGED, D3D_OK},
        {0, 2, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {2, 2, 2, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {2, 2, 1, D3DFMT_D24S8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {2, 2, 1, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
        {1u << 20, 1, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_OUTOFVIDEOMEMORY},
    };
    for (const TextureCase& c : cases) {
        IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(1);
        EXPECT_EQ(device->CreateTexture(c.width, c.height, c.levels, 0, c.format, c.pool, &texture, nullptr),
                  c.expected)
            << c.width << "x" << c.height << " format " << c.format;
        if (c.expected == D3D_OK) {
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(texture->Release(), 0u);
        } else {
            EXPECT_EQ(texture, nullptr);
        }
    }
}

// A 16-bit level keeps its pitch and bytes: what a lock wrote is what the next plain lock reads.
TEST_F(DeviceTest, TextureLevelKeepsWhatALockWrote) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(3, 2, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    EXPECT_EQ(texture->GetSurfaceLevel(1, &surface), D3DERR_INVALIDCALL);
    EXPECT_EQ(surface, nullptr);
    ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
    EXPECT_EQ(locked.Pitch, 6);
    EXPECT_EQ(surface->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL) << "locked already";
    const uint16_t written[6] = {0xF800, 0x0F0F, 0x1234, 0xABCD, 0x0000, 0xFFFF};
    std::memcpy(locked.pBits, written, sizeof(written));
    ASSERT_EQ(surface->UnlockRect(), D3D_OK);
    EXPECT_EQ(surface->UnlockRect(), D3DERR_INVALIDCALL);
    ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(locked.pBits, written, sizeof(written)), 0);
    surface->UnlockRect();
    surface->Release();
    // The surface held the texture; now only our reference is left.
    EXPECT_EQ(texture->Release(), 0u);
}

// The loading screen's worker may drop the last references to textures that the main thread made
// and filled, while the main thread goes on making textures and drawing with the device.
TEST_F(DeviceTest, TexturesReleasedOnAnotherThreadLeaveTheDeviceUsable) {
    constexpr int kTextures = 400;
    std::vector<IDirect3DTexture9*> made;
    for (int i = 0; i < kTextures; ++i) {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
                  D3D_OK);
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
        std::memset(locked.pBits, 0xFF, 4 * 16);
        ASSERT_EQ(surface->UnlockRect(), D3D_OK);
        surface->Release();
        made.push_back(texture);
    }
    std::vector<ULONG> left(made.size(), 1);
    bool workerHadAContext = false;
    std::thread worker([&made, &left, &workerHadAContext] {
        for (size_t i = 0; i < made.size(); ++i) {
            left[i] = made[i]->Release();
            workerHadAContext = workerHadAContext || SDL_GL_GetCurrentContext() != nullptr;
        }
    });
    // Meanwhile the main thread makes and drops textures of its own.
    for (int i = 0; i < kTextures; ++i) {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        texture->Release();
    }
    worker.join();
    EXPECT_EQ(left, std::vector<ULONG>(made.size(), 0u));
    EXPECT_FALSE(workerHadAContext) << "the device's context is the main thread's alone";
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    D3DCOLOR pixel = 0;
    ASSERT_EQ(device->ReadBackBuffer(RECT{1, 1, 2, 2}, &pixel), D3D_OK);
    EXPECT_EQ(pixel, 0xFF00FF00u);
}

// A device released on the main thread while the worker drops the last references to its textures:
// every texture is either freed through the device or orphaned by it, never both, and neither side
// reaches the other once it is gone (the sanitizers would see a texture or device used after free).
TEST_F(DeviceTest, DeviceReleasedWhileAnotherThreadReleasesItsTextures) {
    constexpr int kRounds = 12;
    constexpr int kTextures = 1500;
    D3DPRESENT_PARAMETERS parameters{};
    parameters.Windowed = TRUE;
    parameters.hDeviceWindow = window;
    for (int round = 0; round < kRounds; ++round) {
        IDirect3DDevice9* doomed = nullptr;
        ASSERT_EQ(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, 0, &parameters, &doomed),
                  D3D_OK);
        std::vector<IDirect3DTexture9*> made(kTextures, nullptr);
        for (IDirect3DTexture9*& texture : made) {
            ASSERT_EQ(doomed->CreateTexture(1, 1, 1, 0, D3DFMT_A8, D3DPOOL_MANAGED, &texture, nullptr),
                      D3D_OK);
        }
        std::atomic<int> released{0};
        std::vector<ULONG> left(made.size(), 1);
        std::thread worker([&] {
            for (size_t i = 0; i < made.size(); ++i) {
                left[i] = made[i]->Release();
                ++released;
            }
        });
        // Lets the worker get going, so that the device goes while it is halfway through.
        while (released.load() < kTextures / 4) {
            std::this_thread::yield();
        }
        EXPECT_EQ(doomed->Release(), 0u);
        worker.join();
        EXPECT_EQ(left, std::vector<ULONG>(made.size(), 0u));
    }
    // The fixture's own device is untouched by the others going.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    D3DCOLOR pixel = 0;
    ASSERT_EQ(device->ReadBackBuffer(RECT{1, 1, 2, 2}, &pixel), D3D_OK);
    EXPECT_EQ(pixel, 0xFF0000FFu);
}

TEST_F(DeviceTest, BufferLocksStayWithinTheBufferAndDoNotNest) {
    IDirect3DVertexBuffer9* vertices = nullptr;
    EXPECT_EQ(device->CreateVertexBuffer(0, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vertices, nullptr),
              D3DERR_INVALIDCALL);
    IDirect3DIndexBuffer9* indices = nullptr;
    EXPECT_EQ(device->CreateIndexBuffer(64, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &indices, nullptr),
              D3DERR_INVALIDCALL);
    ASSERT_EQ(device->CreateVertexBuffer(96, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vertices, nullptr), D3D_OK);
    void* data = nullptr;
    EXPECT_EQ(vertices->Lock(90, 10, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(vertices->Lock(97, 0, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(vertices->Unlock(), D3DERR_INVALIDCALL);
    ASSERT_EQ(vertices->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
    ASSERT_NE(data, nullptr);
    std::memset(data, 0x5A, 96);
    EXPECT_EQ(vertices->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL) << "locked already";
    ASSERT_EQ(vertices->Unlock(), D3D_OK);
    ASSERT_EQ(vertices->Lock(80, 16, &data, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<unsigned char*>(data)[15], 0x5A);
    vertices->Unlock();
    EXPECT_EQ(vertices->Release(), 0u);
}

// Drawing needs a scene, both buffers set and unlocked, and indices and vertices within the buffers.
TEST_F(DeviceTest, DrawingIsRefusedWhenItWouldReadPastItsBuffers) {
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(24 * 4, 0, 0x142, D3DPOOL_MANAGED, &vertices, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3DERR_INVALIDCALL)
        << "no buffers";
    ASSERT_EQ(device->SetStreamSource(0, vertices, 0, 24), D3D_OK);
    ASSERT_EQ(device->SetIndices(indices), D3D_OK);
    ASSERT_EQ(device->SetFVF(0x142), D3D_OK);
    EXPECT_EQ(device->SetFVF(0x010), D3DERR_INVALIDCALL) << "normals are not read";
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3DERR_INVALIDCALL)
        << "no scene";
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->Reset(nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 5, 0, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 1, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    void* data = nullptr;
    ASSERT_EQ(indices->Lock(0, 0, &data, 0), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3DERR_INVALIDCALL)
        << "locked";
    indices->Unlock();
    EXPECT_EQ(device->EndScene(), D3D_OK);
    // The device holds what is set; unsetting gives the references back.
    EXPECT_EQ(vertices->Release(), 1u);
    EXPECT_EQ(indices->Release(), 1u);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
}

TEST_F(DeviceTest, ResourcesOutliveTheirDevice) {
    IDirect3DTexture9* texture = nullptr;
    IDirect3DVertexBuffer9* vertices = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateVertexBuffer(48, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vertices, nullptr), D3D_OK);
    device->SetTexture(0, texture);
    EXPECT_EQ(texture->AddRef(), 3u) << "ours, the device's and this one";
    texture->Release();
    EXPECT_EQ(device->Release(), 0u);
    device = nullptr;
    // Their OpenGL objects went with the device's context; releasing them is still safe.
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(vertices->Release(), 0u);
}

// Scissor and clear rectangles whose edges lie anywhere a LONG reaches: what of them lies on the
// 64 x 64 back buffer is drawn or cleared, nothing else.
struct FarRectCase {
    const char* name;
    RECT rect;
    // The expected rectangle on the back buffer; empty when nothing is touched.
    RECT expected;
};

constexpr LONG kFar = 2147483647;

const FarRectCase kFarRects[] = {
    {"whole_range", {-kFar - 1, -kFar - 1, kFar, kFar}, {0, 0, 64, 64}},
    {"from_far_left_and_top", {-kFar - 1, -kFar - 1, 30, 20}, {0, 0, 30, 20}},
    {"to_far_right_and_bottom", {10, 40, kFar, kFar}, {10, 40, 64, 64}},
    {"beyond_the_right", {kFar - 5, 0, kFar, 64}, {0, 0, 0, 0}},
    {"upside_down", {kFar, kFar, -kFar - 1, -kFar - 1}, {0, 0, 0, 0}},
};

class FarRectTest : public DeviceTest {
protected:
    // Fills the back buffer black, lets paint() put white on it and reads it back.
    std::vector<D3DCOLOR> paintOnBlack(void (*paint)(IDirect3DDevice9* device, const RECT& rect),
                                       const RECT& rect) {
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
        paint(device, rect);
        std::vector<D3DCOLOR> pixels(64 * 64);
        EXPECT_EQ(device->ReadBackBuffer(RECT{0, 0, 64, 64}, pixels.data()), D3D_OK);
        return pixels;
    }

    static void expectWhiteExactly(const std::vector<D3DCOLOR>& pixels, const RECT& expected,
                                   const char* name) {
        int wrong = 0;
        for (LONG y = 0; y < 64; ++y) {
            for (LONG x = 0; x < 64; ++x) {
                const bool inside =
                    x >= expected.left && x < expected.right && y >= expected.top && y < expected.bottom;
                wrong += (pixels[static_cast<size_t>(y * 64 + x)] == 0xFFFFFFFFu) != inside ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0) << name;
    }
};

TEST_F(FarRectTest, ScissorKeepsWhatLiesOnTheBackBuffer) {
    // The whole back buffer in clip space, as two triangles.
    const QuadVertex quad[] = {{-1, -1, 0, 0xFFFFFFFF, 0, 0},
                               {1, -1, 0, 0xFFFFFFFF, 0, 0},
                               {1, 1, 0, 0xFFFFFFFF, 0, 0},
                               {-1, 1, 0, 0xFFFFFFFF, 0, 0}};
    ASSERT_NO_FATAL_FAILURE(useQuad(quad));
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    for (const FarRectCase& rectCase : kFarRects) {
        const auto pixels = paintOnBlack(
            [](IDirect3DDevice9* d, const RECT& rect) {
                d->SetScissorRect(&rect);
                d->BeginScene();
                EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
                d->EndScene();
            },
            rectCase.rect);
        expectWhiteExactly(pixels, rectCase.expected, rectCase.name);
    }
}

TEST_F(FarRectTest, ClearKeepsToWhatLiesOnTheBackBuffer) {
    for (const FarRectCase& rectCase : kFarRects) {
        const auto pixels = paintOnBlack(
            [](IDirect3DDevice9* d, const RECT& rect) {
                const D3DRECT area{rect.left, rect.top, rect.right, rect.bottom};
                EXPECT_EQ(d->Clear(1, &area, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
            },
            rectCase.rect);
        expectWhiteExactly(pixels, rectCase.expected, rectCase.name);
    }
}

// Texture stage 0 and the alpha test as the renderer sets them for shapes, pictures and glyphs, and
// settings around them: a specialised program (where the device has one) must give exactly the pixels
// of the general program.
struct StageCase {
    const char* name;
    int texture; // 0 none, 1 colour, 2 alpha only
    DWORD colorOperation, colorArgument1, colorArgument2;
    DWORD alphaOperation, alphaArgument1, alphaArgument2;
    BOOL alphaTest;
    DWORD alphaFunction, alphaReference;
    bool specialised;
};

const StageCase kStageCases[] = {
    {"shapes", 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE,
     D3DTA_DIFFUSE, TRUE, D3DCMP_GREATEREQUAL, 1, true},
    {"pictures", 1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE,
     D3DTA_DIFFUSE, TRUE, D3DCMP_GREATEREQUAL, 1, true},
    {"glyphs", 2, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
     D3DTA_DIFFUSE, TRUE, D3DCMP_GREATEREQUAL, 1, true},
    // Arguments that read alike give the same program.
    {"glyphs_with_other_unused_arguments", 2, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE,
     D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, TRUE, D3DCMP_GREATEREQUAL, 1, true},
    {"pictures_without_alpha_test", 1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE,
     D3DTA_TEXTURE, D3DTA_DIFFUSE, FALSE, D3DCMP_GREATEREQUAL, 1, false},
    {"pictures_with_another_reference", 1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE,
     D3DTA_TEXTURE, D3DTA_DIFFUSE, TRUE, D3DCMP_GREATEREQUAL, 128, true},
    {"alpha_texture_modulated", 2, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE,
     D3DTA_TEXTURE, D3DTA_DIFFUSE, TRUE, D3DCMP_GREATEREQUAL, 1, false},
    {"picture_texels_alone", 1, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2,
     D3DTA_DIFFUSE, D3DTA_TEXTURE, TRUE, D3DCMP_LESS, 200, false},
};

TEST_F(DeviceTest, SpecialisedProgramsDrawWhatTheGeneralOneDraws) {
    // Every corner its own colour and alpha (one nearly transparent), so the pixels between them take
    // many values; the texture coordinates reach over the whole texture.
    const QuadVertex quad[] = {{-1, -1, 0, 0x01FF8040, 0, 1},
                               {1, -1, 0, 0xFF20C0FF, 1, 1},
                               {1, 1, 0, 0x80FFFFFF, 1, 0},
                               {-1, 1, 0, 0xC0402010, 0, 0}};
    ASSERT_NO_FATAL_FAILURE(useQuad(quad));

    // 8 x 8 texels of every kind of colour and alpha, 0 and 1 among them.
    IDirect3DTexture9* textures[2] = {};
    const D3DFORMAT formats[2] = {D3DFMT_A8R8G8B8, D3DFMT_A8};
    for (int kind = 0; kind < 2; ++kind) {
        ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, formats[kind], D3DPOOL_MANAGED, &textures[kind], nullptr),
                  D3D_OK);
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(textures[kind]->GetSurfaceLevel(0, &surface), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < 8; ++y) {
            auto* row = static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch;
            for (int x = 0; x < 8; ++x) {
                const uint8_t alpha =
                    static_cast<uint8_t>((x + 8 * y) * 37 % 256 / ((x + y) % 3 == 0 ? 64 : 1));
                if (kind == 0) {
                    const D3DCOLOR texel =
                        D3DCOLOR_ARGB(alpha, static_cast<unsigned>(x * 36), static_cast<unsigned>(y * 36),
                                      static_cast<unsigned>((x ^ y) * 36));
                    std::memcpy(row + x * 4, &texel, sizeof(texel));
                } else {
                    row[x] = alpha;
                }
            }
        }
        surface->UnlockRect();
        surface->Release();
    }

    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    for (const StageCase& stage : kStageCases) {
        device->SetTexture(0, stage.texture == 0 ? nullptr : textures[stage.texture - 1]);
        device->SetTextureStageState(0, D3DTSS_COLOROP, stage.colorOperation);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, stage.colorArgument1);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, stage.colorArgument2);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, stage.alphaOperation);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, stage.alphaArgument1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, stage.alphaArgument2);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, stage.alphaTest);
        device->SetRenderState(D3DRS_ALPHAFUNC, stage.alphaFunction);
        device->SetRenderState(D3DRS_ALPHAREF, stage.alphaReference);
        std::vector<D3DCOLOR> pixels[2];
        BOOL specialised[2] = {};
        for (int generalOnly = 0; generalOnly < 2; ++generalOnly) {
            device->UseGeneralProgramOnly(generalOnly);
            // Blended over a background that is neither black nor white.
            ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF3366AA, 1.0f, 0), D3D_OK);
            device->BeginScene();
            ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
            device->EndScene();
            specialised[generalOnly] = device->LastDrawWasSpecialised();
            pixels[generalOnly].resize(64 * 64);
            ASSERT_EQ(device->ReadBackBuffer(RECT{0, 0, 64, 64}, pixels[generalOnly].data()), D3D_OK);
        }
        EXPECT_EQ(specialised[0] == TRUE, stage.specialised) << stage.name;
        EXPECT_FALSE(specialised[1]) << stage.name;
        size_t differing = 0;
        for (size_t i = 0; i < pixels[0].size(); ++i) {
            differing += pixels[0][i] != pixels[1][i] ? 1 : 0;
        }
        EXPECT_EQ(differing, 0u) << stage.name << ": pixels that differ from the general program's";
        const bool untouched = std::all_of(pixels[1].begin(), pixels[1].end(),
                                           [](D3DCOLOR pixel) { return pixel == 0xFF3366AAu; });
        EXPECT_FALSE(untouched) << stage.name << ": nothing was drawn";
    }
    device->UseGeneralProgramOnly(FALSE);
    device->SetTexture(0, nullptr);
    for (IDirect3DTexture9* texture : textures) {
        texture->Release();
    }
}

TEST_F(DeviceTest, LossAndReturnAsSimulated) {
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    device->SimulateDeviceLoss();
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS parameters{};
    parameters.hDeviceWindow = window;
    EXPECT_EQ(device->Reset(&parameters), D3DERR_DEVICELOST) << "still lost";
    device->SimulateDeviceReturn(2);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_TRUE(FAILED(device->Reset(&parameters)));
    EXPECT_TRUE(FAILED(device->Reset(&parameters)));
    EXPECT_EQ(device->Reset(&parameters), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

} // namespace
