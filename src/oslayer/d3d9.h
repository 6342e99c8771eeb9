#pragma once

// The platform layer's Direct3D 9 subset on OpenGL: just the calls, types and constants the renderer
// uses. A device made on a layer window owns that window's OpenGL context; its fixed-function texture
// stage, alpha test and transforms run in one small shader.
//
// Provides:
// - the Direct3D object: one adapter per display with its monitor and display mode, and one device
//   per layer window (devices draw on any display; the adapter they are made on is only named);
// - the device: reset, the cooperative level, scenes, clear, present of the whole back buffer, the
//   world, view and projection transforms, viewport and scissor rectangle;
// - managed vertex and index buffers (16-bit indices) filled through locks, and managed textures of
//   one level in six colour formats, filled through their surface's lock;
// - blending, the alpha test, culling, the depth test (with an automatic depth buffer), texture stage
//   0 (disable, select, modulate), sampler 0 (filters, wrap, mirror, clamp), FVF vertices (position,
//   colour, one pair of texture coordinates) and indexed triangle lists;
// - for tests: reading the back buffer back and simulating a lost device and its return.
// Leaves out:
// - vertex and pixel shaders, vertex declarations, more than one texture stage, sampler or set of
//   texture coordinates, mipmaps, render targets, the stencil test, lighting and materials (their
//   states are taken and change nothing);
// - the default pool, usages other than 0, dynamic resources, primitive types other than triangle
//   lists and draws without indices;
// - exclusive fullscreen (every device is windowed), multisampling, queries,
//   state blocks, and a device lost on its own.
//
// Sections: types and constants; structures; resources; the device; the Direct3D object; layer
// extensions for tests.
//
// Conventions kept from the model: positions in back-buffer pixels count from the top-left corner;
// D3DCOLOR is 0xAARRGGBB (bytes B, G, R, A in memory); matrices are row-major for row vectors, which
// is the same memory layout as a column-major matrix for column vectors; objects are reference counted
// and Release frees an object when its last reference goes. The device is never lost by itself.

#include "oslayer/win32.h"

struct RGNDATA;

// ---- Types and constants --------------------------------------------------------------------------

using D3DCOLOR = DWORD;
using INT = std::int32_t;

constexpr D3DCOLOR D3DCOLOR_ARGB(unsigned alpha, unsigned red, unsigned green, unsigned blue) {
    return ((alpha & 0xFF) << 24) | ((red & 0xFF) << 16) | ((green & 0xFF) << 8) | (blue & 0xFF);
}

constexpr UINT D3D_SDK_VERSION = 32;
constexpr UINT D3DADAPTER_DEFAULT = 0;

enum D3DDEVTYPE { D3DDEVTYPE_HAL = 1 };

enum D3DFORMAT {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_A8 = 28,
    D3DFMT_D24S8 = 75,
    D3DFMT_D16 = 80,
    D3DFMT_INDEX16 = 101,
};

enum D3DSWAPEFFECT { D3DSWAPEFFECT_DISCARD = 1 };
enum D3DMULTISAMPLE_TYPE { D3DMULTISAMPLE_NONE = 0 };
enum D3DPOOL { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1 };
enum D3DPRIMITIVETYPE { D3DPT_TRIANGLELIST = 4 };
enum D3DTRANSFORMSTATETYPE { D3DTS_VIEW = 2, D3DTS_PROJECTION = 3, D3DTS_WORLD = 256 };

enum D3DRENDERSTATETYPE {
    D3DRS_ZENABLE = 7,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_STENCILENABLE = 52,
    D3DRS_LIGHTING = 137,
    D3DRS_BLENDOP = 171,
    D3DRS_SCISSORTESTENABLE = 174,
};

enum D3DBLEND {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
};

enum D3DBLENDOP {
    D3DBLENDOP_ADD = 1,
    D3DBLENDOP_SUBTRACT = 2,
    D3DBLENDOP_REVSUBTRACT = 3,
    D3DBLENDOP_MIN = 4,
    D3DBLENDOP_MAX = 5,
};

enum D3DCMPFUNC {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};

enum D3DCULL { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };

enum D3DTEXTURESTAGESTATETYPE {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_TEXCOORDINDEX = 11,
};

enum D3DTEXTUREOP {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
};

// Texture-stage arguments.
constexpr DWORD D3DTA_DIFFUSE = 0x00000000;
constexpr DWORD D3DTA_CURRENT = 0x00000001;
constexpr DWORD D3DTA_TEXTURE = 0x00000002;

enum D3DSAMPLERSTATETYPE {
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
};

enum D3DTEXTUREFILTERTYPE { D3DTEXF_NONE = 0, D3DTEXF_POINT = 1, D3DTEXF_LINEAR = 2 };
enum D3DTEXTUREADDRESS { D3DTADDRESS_WRAP = 1, D3DTADDRESS_MIRROR = 2, D3DTADDRESS_CLAMP = 3 };

// Flexible vertex format bits: the position, the diffuse colour and one pair of texture coordinates.
constexpr DWORD D3DFVF_XYZ = 0x002;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;
constexpr DWORD D3DFVF_TEX1 = 0x100;

constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x00000020;
constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0x00000000;
constexpr UINT D3DPRESENT_INTERVAL_ONE = 0x00000001;
constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000;
constexpr DWORD D3DCLEAR_TARGET = 0x00000001;
constexpr DWORD D3DCLEAR_ZBUFFER = 0x00000002;
constexpr DWORD D3DCLEAR_STENCIL = 0x00000004;
constexpr DWORD D3DLOCK_READONLY = 0x00000010;
constexpr DWORD D3DLOCK_NOOVERWRITE = 0x00001000;
constexpr DWORD D3DLOCK_DISCARD = 0x00002000;

constexpr HRESULT D3D_OK = S_OK;
constexpr HRESULT D3DERR_DEVICELOST = static_cast<HRESULT>(0x88760868);
constexpr HRESULT D3DERR_DEVICENOTRESET = static_cast<HRESULT>(0x88760869);
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086A);
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086C);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017C);

inline bool FAILED(HRESULT result) {
    return result < 0;
}
inline bool SUCCEEDED(HRESULT result) {
    return result >= 0;
}

// ---- Structures -----------------------------------------------------------------------------------

struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT PresentationInterval;
};

struct D3DDISPLAYMODE {
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

struct D3DRECT {
    LONG x1;
    LONG y1;
    LONG x2;
    LONG y2;
};

// m[row][column]; a position is the row vector (x, y, z, 1) multiplied on the left.
struct D3DMATRIX {
    float m[4][4];
};

struct D3DVIEWPORT9 {
    DWORD X;
    DWORD Y;
    DWORD Width;
    DWORD Height;
    float MinZ;
    float MaxZ;
};

struct D3DLOCKED_RECT {
    INT Pitch;
    void* pBits;
};

// ---- Resources ------------------------------------------------------------------------------------

class IUnknownLike {
public:
    virtual ULONG AddRef() = 0;
    // The references left; the object is gone when that is 0.
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknownLike() = default;
};

// Vertex and index buffers: a lock hands out the buffer's memory; the device reads it once unlocked.
// D3DLOCK_DISCARD gives fresh memory whose old content is gone; size 0 locks from offset to the end.
class IDirect3DVertexBuffer9 : public IUnknownLike {
public:
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
};

class IDirect3DIndexBuffer9 : public IUnknownLike {
public:
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
};

// One level of a texture. Its lock hands out rows top to bottom in the texture's format, Pitch bytes
// apart; the texture takes the pixels when it is unlocked.
class IDirect3DSurface9 : public IUnknownLike {
public:
    // rect: only null (the whole surface) is supported.
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

class IDirect3DBaseTexture9 : public IUnknownLike {};

// Textures of any size in D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A8 and the 16-bit
// D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5 and D3DFMT_R5G6B5, with one level. An A8 texture reads as
// black with its alpha; a stage without a texture reads as opaque white.
class IDirect3DTexture9 : public IDirect3DBaseTexture9 {
public:
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
};

// ---- The device -----------------------------------------------------------------------------------

class IDirect3DDevice9 : public IUnknownLike {
public:
    virtual HRESULT TestCooperativeLevel() = 0;
    // Takes new presentation parameters (zero sizes take the window's client size) and puts every
    // state back to its default; resources survive. Not inside a scene.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // rects: null clears the whole back buffer (viewport and scissor do not limit it); rectangles are
    // in back-buffer pixels.
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) = 0;
    // Only the whole back buffer can be presented, to the device's window.
    virtual HRESULT Present(const RECT* source, const RECT* destination, HWND overrideWindow,
                            const RGNDATA* dirtyRegion) = 0;

    // usage must be 0; only the managed pool.
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** buffer, HANDLE* shared) = 0;
    virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** buffer, HANDLE* shared) = 0;
    // levels: 0 or 1, both give one level (no mipmaps); the size need not be a power of two.
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) = 0;

    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    // Stage 0 only.
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    // Holds a reference to the texture while it is set; null unsets it.
    virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT SetScissorRect(const RECT* rect) = 0;
    virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                    UINT stride) = 0;
    virtual HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) = 0;
    // Any combination of D3DFVF_XYZ, D3DFVF_DIFFUSE and D3DFVF_TEX1.
    virtual HRESULT SetFVF(DWORD fvf) = 0;
    // Inside a scene, with both buffers set and unlocked; the indices must lie within the vertices.
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                         UINT numVertices, UINT startIndex, UINT primitiveCount) = 0;

    // ---- Layer extensions for tests (no Direct3D counterpart) ----

    // Copies a rectangle of the back buffer as it stands (before Present), rows from the top, into
    // width x height colours.
    virtual HRESULT ReadBackBuffer(const RECT& rect, D3DCOLOR* pixels) = 0;
    // Makes the device behave as if another application took the display: calls succeed without
    // effect, Present and TestCooperativeLevel report D3DERR_DEVICELOST.
    virtual void SimulateDeviceLoss() = 0;
    // The display is back: TestCooperativeLevel reports D3DERR_DEVICENOTRESET until a Reset
    // succeeds; the next failingResets resets fail.
    virtual void SimulateDeviceReturn(UINT failingResets) = 0;
    // The texture stage and the alpha test run in programs specialised for the state combinations the
    // renderer draws with, and in a general one for every other: TRUE draws everything with the
    // general one (the pixels are the same either way).
    virtual void UseGeneralProgramOnly(BOOL generalOnly) = 0;
    // Whether the last draw ran a specialised program.
    virtual BOOL LastDrawWasSpecialised() = 0;
};

// ---- The Direct3D object --------------------------------------------------------------------------

class IDirect3D9 : public IUnknownLike {
public:
    // One adapter per display.
    virtual UINT GetAdapterCount() = 0;
    // The display the adapter shows on (MonitorFromWindow's handles); null for an adapter not there.
    virtual HMONITOR GetAdapterMonitor(UINT adapter) = 0;
    // The adapter's display's desktop size, refresh rate (0 when unknown) and D3DFMT_X8R8G8B8.
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
    // One HAL device per window, on the window's OpenGL context.
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviour,
                                 D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) = 0;
};

// Null when the version is not D3D_SDK_VERSION or there is no display.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);
