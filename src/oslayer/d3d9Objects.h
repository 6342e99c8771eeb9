#pragma once

// Inside the platform layer only: the objects behind the Direct3D 9 interfaces.

#include "oslayer/d3d9.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace oslayer::d3d9 {

class Device;

// Where the pipeline's shader reads the parts of a vertex.
constexpr GLuint kPositionAttribute = 0;
constexpr GLuint kColorAttribute = 1;
constexpr GLuint kTexCoordAttribute = 2;

// Reference counting like the model's; atomic because texture objects may be made and dropped on a
// worker thread while the main thread draws.
template <class Interface> class RefCounted : public Interface {
public:
    ULONG AddRef() override { return ++references; }
    ULONG Release() override {
        const ULONG left = --references;
        if (left == 0) {
            delete this;
        }
        return left;
    }

private:
    std::atomic<ULONG> references{1};
};

// A resource made by a device: it needs the device's OpenGL context to free its OpenGL object. A
// device released before its resources takes their OpenGL objects with its context (orphan).
//
// The device and its resources may go on different threads at once (the loading screen's worker drops
// textures): the link between them, a resource's device pointer and OpenGL object, is only read or
// changed under links(), which the device holds while it orphans its resources.
class DeviceResource {
public:
    explicit DeviceResource(Device* device);
    virtual ~DeviceResource();
    DeviceResource(const DeviceResource&) = delete;
    DeviceResource& operator=(const DeviceResource&) = delete;

    // The device's context is going: forget the OpenGL object and the device. Called under links().
    virtual void orphan() = 0;

    // Re-entrant: a resource's destructor holds it while it uses its device.
    static std::recursive_mutex& links();

protected:
    // Makes the device's context current; false when the device or its window is gone, and on any
    // thread but the device's own. The caller holds links() for as long as it uses the device.
    bool useContext() const;
    // Leaves the device's list. Each resource's own destructor does so under links() before its part
    // is gone, so that the device never orphans a half-destroyed resource.
    void detach();

    Device* device;
};

// A vertex or index buffer: an OpenGL buffer object mapped while locked.
class BufferStorage : public DeviceResource {
public:
    BufferStorage(Device* device, UINT length);
    ~BufferStorage() override;
    // False when OpenGL gave no buffer.
    bool create();
    HRESULT lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT unlock();
    void orphan() override;

    GLuint name() const { return buffer; }
    UINT length() const { return size; }
    bool isLocked() const { return locked; }

private:
    GLuint buffer = 0;
    UINT size;
    bool locked = false;
};

class VertexBuffer final : public RefCounted<IDirect3DVertexBuffer9>, public BufferStorage {
public:
    using BufferStorage::BufferStorage;
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
        return lock(offset, size, data, flags);
    }
    HRESULT Unlock() override { return unlock(); }
};

class IndexBuffer final : public RefCounted<IDirect3DIndexBuffer9>, public BufferStorage {
public:
    using BufferStorage::BufferStorage;
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
        return lock(offset, size, data, flags);
    }
    HRESULT Unlock() override { return unlock(); }
};

// How a device format travels to OpenGL.
struct TextureLayout {
    GLint internalFormat;
    GLenum format;
    GLenum type;
    UINT bytesPerPixel;
    // A8: the red channel of the OpenGL texture is the alpha.
    bool alphaOnly;
};

// False for a format the layer does not offer.
bool textureLayoutOf(D3DFORMAT format, TextureLayout& layout);

class Texture final : public RefCounted<IDirect3DTexture9>, public DeviceResource {
public:
    Texture(Device* device, UINT width, UINT height, const TextureLayout& layout);
    ~Texture() override;
    bool create();
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT lockPixels(D3DLOCKED_RECT* locked, DWORD flags);
    HRESULT unlockPixels();
    void orphan() override;

    GLuint name() const { return texture; }
    bool isAlphaOnly() const { return layout.alphaOnly; }

private:
    GLuint texture = 0;
    UINT width;
    UINT height;
    TextureLayout layout;
    struct FreeBlock {
        void operator()(std::uint8_t* block) const { std::free(block); }
    };
    // The pixels while the level is locked, in the device format. Written through at once, so it is
    // taken from allocateForHugePages: an atlas's copy of 4 MB is written with a few page faults where
    // it took a thousand.
    std::unique_ptr<std::uint8_t[], FreeBlock> staging;
    bool locked = false;
};

class Surface final : public RefCounted<IDirect3DSurface9> {
public:
    // Keeps the texture alive while the surface is.
    explicit Surface(Texture* texture);
    ~Surface() override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

private:
    Texture* texture;
};

// Everything the fixed-function pipeline of the model keeps per device, with its defaults.
struct DeviceState {
    D3DMATRIX world;
    D3DMATRIX view;
    D3DMATRIX projection;
    bool zEnable = true;
    bool alphaTest = false;
    DWORD sourceBlend = D3DBLEND_ONE;
    DWORD destinationBlend = D3DBLEND_ZERO;
    DWORD cullMode = D3DCULL_CCW;
    DWORD alphaReference = 0;
    DWORD alphaFunction = D3DCMP_ALWAYS;
    bool alphaBlend = false;
    bool stencil = false;
    bool lighting = true;
    DWORD blendOperation = D3DBLENDOP_ADD;
    bool scissorTest = false;
    DWORD colorOperation = D3DTOP_MODULATE;
    DWORD colorArgument1 = D3DTA_TEXTURE;
    DWORD colorArgument2 = D3DTA_CURRENT;
    DWORD alphaOperation = D3DTOP_SELECTARG1;
    DWORD alphaArgument1 = D3DTA_TEXTURE;
    DWORD alphaArgument2 = D3DTA_CURRENT;
    DWORD texCoordIndex = 0;
    DWORD addressU = D3DTADDRESS_WRAP;
    DWORD addressV = D3DTADDRESS_WRAP;
    DWORD magFilter = D3DTEXF_POINT;
    DWORD minFilter = D3DTEXF_POINT;
    DWORD mipFilter = D3DTEXF_NONE;
    D3DVIEWPORT9 viewport{};
    RECT scissor{};
    DWORD fvf = 0;
    UINT streamOffset = 0;
    UINT streamStride = 0;
};

// What picks the fragment program of a draw: the bound texture's kind (0 none, 1 colour, 2 alpha only)
// and texture stage 0's operations and arguments and the alpha test's function, in the model's values,
// written the same way whenever two settings draw alike (an argument other than the texture reads the
// diffuse colour; an operation's unused argument is D3DTA_DIFFUSE; no alpha test is D3DCMP_ALWAYS).
struct ProgramKey {
    GLint textureKind;
    GLint colorOperation;
    GLint colorArgument1;
    GLint colorArgument2;
    GLint alphaOperation;
    GLint alphaArgument1;
    GLint alphaArgument2;
    GLint alphaFunction;

    bool operator==(const ProgramKey& other) const {
        return textureKind == other.textureKind && colorOperation == other.colorOperation &&
               colorArgument1 == other.colorArgument1 && colorArgument2 == other.colorArgument2 &&
               alphaOperation == other.alphaOperation && alphaArgument1 == other.alphaArgument1 &&
               alphaArgument2 == other.alphaArgument2 && alphaFunction == other.alphaFunction;
    }
};

// A linked program and where its uniforms are (-1: the program has none of that name, as a specialised
// one has none of the state's).
struct Program {
    GLuint name = 0;
    GLint transform = -1;
    GLint sampler = -1;
    GLint alphaReference = -1;
    GLint textureKind = -1;
    GLint colorOperation = -1;
    GLint colorArgument1 = -1;
    GLint colorArgument2 = -1;
    GLint alphaOperation = -1;
    GLint alphaArgument1 = -1;
    GLint alphaArgument2 = -1;
    GLint alphaFunction = -1;
};

class Device final : public RefCounted<IDirect3DDevice9> {
public:
    Device(SDL_Window* window, HWND handle, SDL_GLContext context);
    // Builds the pipeline's programs; false (with the reason in lastErrorText) when OpenGL cannot.
    bool createPipeline();
    // Sizes the back buffer and puts every state back to its default.
    HRESULT apply(const D3DPRESENT_PARAMETERS& parameters);
    // Makes the context current on the thread that made the device; false on any other thread (the
    // context is that thread's alone) and when the window is gone.
    bool makeCurrent();
    void adopt(DeviceResource* resource);
    void forget(DeviceResource* resource);
    // A resource whose last reference went on another thread leaves its OpenGL objects here; they are
    // deleted the next time the device's own thread uses the context.
    void discardTexture(GLuint name);
    void discardBuffer(GLuint name);

    HRESULT TestCooperativeLevel() override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT Present(const RECT* source, const RECT* destination, HWND overrideWindow,
                    const RGNDATA* dirtyRegion) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, HANDLE* shared) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* shared) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* shared) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                 UINT numVertices, UINT startIndex, UINT primitiveCount) override;
    HRESULT ReadBackBuffer(const RECT& rect, D3DCOLOR* pixels) override;
    void SimulateDeviceLoss() override;
    void SimulateDeviceReturn(UINT failingResets) override;
    void UseGeneralProgramOnly(BOOL generalOnly) override;
    BOOL LastDrawWasSpecialised() override;

private:
    enum class Cooperation { Operational, Lost, NotReset };

    ~Device() override;
    void unbindAll();
    void deleteDiscarded();
    // Puts the tracked states into OpenGL right before a draw.
    void applyStates();
    // The key of the draw about to be made with the states as they are.
    ProgramKey currentKey() const;
    void applyTexture(const Program& program);
    // The bottom edge, as OpenGL counts it, of a rectangle in back-buffer pixels from the top. In 64
    // bits: rectangles may reach anywhere a LONG or a DWORD does.
    std::int64_t flippedY(std::int64_t top, std::int64_t rectHeight) const;
    // Scissors OpenGL to the part of a rectangle (back-buffer pixels from the top, edges anywhere in a
    // LONG's range) that lies on the back buffer; nothing passes when no part does.
    void scissorOnBackBuffer(std::int64_t left, std::int64_t top, std::int64_t right,
                             std::int64_t bottom) const;

    SDL_Window* window;
    HWND handle;
    SDL_GLContext context;
    Cooperation cooperation = Cooperation::Operational;
    UINT failingResets = 0;
    bool inScene = false;
    bool autoDepth = false;
    UINT width = 0;
    UINT height = 0;
    DeviceState state;
    Texture* boundTexture = nullptr;
    VertexBuffer* stream = nullptr;
    IndexBuffer* indices = nullptr;
    // Plays every state combination.
    Program general;
    // Each plays one combination alone, faster.
    std::vector<std::pair<ProgramKey, Program>> specialised;
    bool specialise = true;
    bool lastDrawSpecialised = false;
    GLuint vertexArray = 0;
    const std::thread::id owner = std::this_thread::get_id();
    // Guards resources and the discarded objects: textures may be dropped on a worker thread.
    std::mutex sharedMutex;
    std::set<DeviceResource*> resources;
    std::vector<GLuint> discardedTextures;
    std::vector<GLuint> discardedBuffers;
};

} // namespace oslayer::d3d9
