// Direct3D 9 on OpenGL: the device owns the OpenGL context of the window it was made on and plays the
// fixed-function texture stage 0 and the alpha test in shaders: one general program that reads the
// states from uniforms, and programs specialised for the combinations the renderer draws with.
//
// Sections: the pipeline's shaders; the device (life, frames, resources, test extensions); the
// Direct3D object. States and drawing are in d3d9Draw.cpp.

#include "oslayer/OsWindow.h"
#include "oslayer/d3d9Objects.h"

#include <algorithm>
#include <string>

namespace oslayer::d3d9 {

namespace {

// ---- The pipeline's shaders -----------------------------------------------------------------------

// The colour arrives as the bytes B, G, R, A of a D3DCOLOR.
const char* const kVertexShader = R"(#version 120
attribute vec3 position;
attribute vec4 colorBytes;
attribute vec2 texCoord;
uniform mat4 transform;
varying vec4 diffuse;
varying vec2 uv;
void main() {
    gl_Position = transform * vec4(position, 1.0);
    diffuse = colorBytes.zyxw;
    uv = texCoord;
}
)";

// The fragment stage in terms of eight names: TEXTURE_KIND (0 no texture, which reads as opaque white;
// 1 colour; 2 alpha only, which reads as black with the texture's alpha), COLOR_OPERATION,
// COLOR_ARGUMENT1, COLOR_ARGUMENT2, ALPHA_OPERATION, ALPHA_ARGUMENT1, ALPHA_ARGUMENT2 and
// ALPHA_FUNCTION, carrying the model's values. The general program reads them from uniforms; a
// specialised one has them as constants, so that the compiler drops every branch the state does not
// take and a software rasteriser does not walk them for each pixel. The arithmetic is the same text
// in both, so both give the same pixels.
const char* const kFragmentBody = R"(
uniform sampler2D sampler;
uniform float alphaReference;
varying vec4 diffuse;
varying vec2 uv;

vec4 argument(int which, vec4 texel) {
    // On stage 0 the current colour is the diffuse one.
    return which == 2 ? texel : diffuse;
}

vec4 combine(int operation, vec4 first, vec4 second) {
    if (operation == 2) return first;
    if (operation == 3) return second;
    if (operation == 4) return first * second;
    return diffuse;
}

bool passes(float alpha) {
    float value = floor(alpha * 255.0 + 0.5);
    if (ALPHA_FUNCTION == 1) return false;
    if (ALPHA_FUNCTION == 2) return value < alphaReference;
    if (ALPHA_FUNCTION == 3) return value == alphaReference;
    if (ALPHA_FUNCTION == 4) return value <= alphaReference;
    if (ALPHA_FUNCTION == 5) return value > alphaReference;
    if (ALPHA_FUNCTION == 6) return value != alphaReference;
    if (ALPHA_FUNCTION == 7) return value >= alphaReference;
    return true;
}

void main() {
    vec4 texel = vec4(1.0);
    if (TEXTURE_KIND == 1) {
        texel = texture2D(sampler, uv);
    } else if (TEXTURE_KIND == 2) {
        texel = vec4(0.0, 0.0, 0.0, texture2D(sampler, uv).r);
    }
    vec3 color = combine(COLOR_OPERATION, argument(COLOR_ARGUMENT1, texel),
                         argument(COLOR_ARGUMENT2, texel)).rgb;
    float alpha = combine(ALPHA_OPERATION, argument(ALPHA_ARGUMENT1, texel),
                          argument(ALPHA_ARGUMENT2, texel)).a;
    if (!passes(alpha)) discard;
    gl_FragColor = vec4(color, alpha);
}
)";

// The general program's names: uniforms, set before each draw.
const char* const kGeneralFragmentHead = R"(#version 120
uniform int textureKind;
uniform int colorOperation;
uniform int colorArgument1;
uniform int colorArgument2;
uniform int alphaOperation;
uniform int alphaArgument1;
uniform int alphaArgument2;
uniform int alphaFunction;
#define TEXTURE_KIND textureKind
#define COLOR_OPERATION colorOperation
#define COLOR_ARGUMENT1 colorArgument1
#define COLOR_ARGUMENT2 colorArgument2
#define ALPHA_OPERATION alphaOperation
#define ALPHA_ARGUMENT1 alphaArgument1
#define ALPHA_ARGUMENT2 alphaArgument2
#define ALPHA_FUNCTION alphaFunction
)";

// The state combinations that get a program of their own, which are those the renderer draws with:
// blended shapes, pictures and glyphs, all under the alpha test that drops what is fully transparent.
// Every other combination draws with the general program. All are compiled with the device, so that
// the compiler can be let go afterwards.
const ProgramKey kSpecialisedKeys[] = {
    // Untextured: the vertex colour, modulated by the white a missing texture reads as.
    {0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
     D3DCMP_GREATEREQUAL},
    // A picture: its texels modulated by the vertex colour.
    {1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
     D3DCMP_GREATEREQUAL},
    // Glyph coverage: the vertex colour (the current one, which is the diffuse one on stage 0) with the
    // texture's alpha alone.
    {2, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE,
     D3DCMP_GREATEREQUAL},
};

std::string specialisedFragmentSource(const ProgramKey& key) {
    std::string source = "#version 120\n";
    const std::pair<const char*, GLint> names[] = {
        {"TEXTURE_KIND", key.textureKind},       {"COLOR_OPERATION", key.colorOperation},
        {"COLOR_ARGUMENT1", key.colorArgument1}, {"COLOR_ARGUMENT2", key.colorArgument2},
        {"ALPHA_OPERATION", key.alphaOperation}, {"ALPHA_ARGUMENT1", key.alphaArgument1},
        {"ALPHA_ARGUMENT2", key.alphaArgument2}, {"ALPHA_FUNCTION", key.alphaFunction},
    };
    for (const auto& [name, value] : names) {
        source += "#define " + std::string(name) + " " + std::to_string(value) + "\n";
    }
    return source + kFragmentBody;
}

GLuint compile(GLenum kind, const char* source, std::string& error) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        error = log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Links the vertex shader with a fragment shader made from source into program, and finds the
// uniforms every program has; false with the reason in error.
bool link(GLuint vertex, const std::string& fragmentSource, Program& program, std::string& error) {
    GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentSource.c_str(), error);
    if (fragment == 0) {
        return false;
    }
    program.name = glCreateProgram();
    glAttachShader(program.name, vertex);
    glAttachShader(program.name, fragment);
    glBindAttribLocation(program.name, kPositionAttribute, "position");
    glBindAttribLocation(program.name, kColorAttribute, "colorBytes");
    glBindAttribLocation(program.name, kTexCoordAttribute, "texCoord");
    glLinkProgram(program.name);
    glDetachShader(program.name, vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program.name, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        error = "the shader does not link";
        glDeleteProgram(program.name);
        program.name = 0;
        return false;
    }
    program.transform = glGetUniformLocation(program.name, "transform");
    program.sampler = glGetUniformLocation(program.name, "sampler");
    program.alphaReference = glGetUniformLocation(program.name, "alphaReference");
    return true;
}

D3DMATRIX identity() {
    D3DMATRIX matrix{};
    for (int i = 0; i < 4; ++i) {
        matrix.m[i][i] = 1.0f;
    }
    return matrix;
}

} // namespace

// ---- The device: life -----------------------------------------------------------------------------

Device::Device(SDL_Window* window, HWND handle, SDL_GLContext context)
    : window(window), handle(handle), context(context) {}

Device::~Device() {
    const bool current = makeCurrent();
    unbindAll();
    {
        // Resources still held elsewhere lose their OpenGL objects with the context. Under the link
        // lock: one going on another thread meanwhile either is done with the device before, or finds
        // itself orphaned after.
        std::lock_guard<std::recursive_mutex> link(DeviceResource::links());
        std::lock_guard<std::mutex> lock(sharedMutex);
        for (DeviceResource* resource : resources) {
            resource->orphan();
        }
        resources.clear();
    }
    if (current) {
        glDeleteProgram(general.name);
        for (const auto& [key, program] : specialised) {
            glDeleteProgram(program.name);
        }
        if (vertexArray != 0) {
            glDeleteVertexArrays(1, &vertexArray);
        }
    }
    SDL_GL_DeleteContext(context);
}

bool Device::createPipeline() {
    if (!makeCurrent()) {
        setErrorText("CreateDevice: the window's context cannot be made current");
        return false;
    }
    if (!epoxy_is_desktop_gl() || epoxy_gl_version() < 30) {
        setErrorText("CreateDevice: OpenGL 3.0 or later is needed");
        return false;
    }
    std::string error;
    GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader, error);
    if (vertex == 0 || !link(vertex, std::string(kGeneralFragmentHead) + kFragmentBody, general, error)) {
        glDeleteShader(vertex);
        setErrorText("CreateDevice: shader: " + error);
        return false;
    }
    general.textureKind = glGetUniformLocation(general.name, "textureKind");
    general.colorOperation = glGetUniformLocation(general.name, "colorOperation");
    general.colorArgument1 = glGetUniformLocation(general.name, "colorArgument1");
    general.colorArgument2 = glGetUniformLocation(general.name, "colorArgument2");
    general.alphaOperation = glGetUniformLocation(general.name, "alphaOperation");
    general.alphaArgument1 = glGetUniformLocation(general.name, "alphaArgument1");
    general.alphaArgument2 = glGetUniformLocation(general.name, "alphaArgument2");
    general.alphaFunction = glGetUniformLocation(general.name, "alphaFunction");
    for (const ProgramKey& key : kSpecialisedKeys) {
        Program program;
        if (!link(vertex, specialisedFragmentSource(key), program, error)) {
            // The general program draws this combination as well, only more slowly.
            continue;
        }
        specialised.emplace_back(key, program);
    }
    glDeleteShader(vertex);
    // Every program is made: the driver may drop its compiler's tables (megabytes in a software
    // driver's built-in function library) until another shader is compiled.
    if (epoxy_gl_version() >= 41 || epoxy_has_gl_extension("GL_ARB_ES2_compatibility")) {
        glReleaseShaderCompiler();
    }
    glGenVertexArrays(1, &vertexArray);
    return true;
}

bool Device::makeCurrent() {
    if (std::this_thread::get_id() != owner || !liveWindow(handle)) {
        return false;
    }
    if (SDL_GL_MakeCurrent(window, context) != 0) {
        return false;
    }
    deleteDiscarded();
    return true;
}

void Device::adopt(DeviceResource* resource) {
    std::lock_guard<std::mutex> lock(sharedMutex);
    resources.insert(resource);
}

void Device::forget(DeviceResource* resource) {
    std::lock_guard<std::mutex> lock(sharedMutex);
    resources.erase(resource);
}

void Device::discardTexture(GLuint name) {
    std::lock_guard<std::mutex> lock(sharedMutex);
    discardedTextures.push_back(name);
}

void Device::discardBuffer(GLuint name) {
    std::lock_guard<std::mutex> lock(sharedMutex);
    discardedBuffers.push_back(name);
}

void Device::deleteDiscarded() {
    std::vector<GLuint> textures;
    std::vector<GLuint> buffers;
    {
        std::lock_guard<std::mutex> lock(sharedMutex);
        textures.swap(discardedTextures);
        buffers.swap(discardedBuffers);
    }
    if (!textures.empty()) {
        glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    }
    if (!buffers.empty()) {
        glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
    }
}

void Device::unbindAll() {
    if (boundTexture != nullptr) {
        boundTexture->Release();
        boundTexture = nullptr;
    }
    if (stream != nullptr) {
        stream->Release();
        stream = nullptr;
    }
    if (indices != nullptr) {
        indices->Release();
        indices = nullptr;
    }
}

HRESULT Device::apply(const D3DPRESENT_PARAMETERS& parameters) {
    if (!makeCurrent()) {
        return D3DERR_INVALIDCALL;
    }
    int drawableWidth = 0;
    int drawableHeight = 0;
    SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
    // Zero sizes take the window's client size, as for a windowed device.
    width = parameters.BackBufferWidth != 0 ? parameters.BackBufferWidth : static_cast<UINT>(drawableWidth);
    height =
        parameters.BackBufferHeight != 0 ? parameters.BackBufferHeight : static_cast<UINT>(drawableHeight);
    autoDepth = parameters.EnableAutoDepthStencil != FALSE;
    SDL_GL_SetSwapInterval(parameters.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    unbindAll();
    state = DeviceState{};
    state.world = state.view = state.projection = identity();
    state.zEnable = autoDepth;
    state.viewport = {0, 0, width, height, 0.0f, 1.0f};
    state.scissor = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    return D3D_OK;
}

std::int64_t Device::flippedY(std::int64_t top, std::int64_t rectHeight) const {
    return static_cast<std::int64_t>(height) - top - rectHeight;
}

void Device::scissorOnBackBuffer(std::int64_t left, std::int64_t top, std::int64_t right,
                                 std::int64_t bottom) const {
    // Clamped before narrowing: OpenGL's integers would overflow for edges far outside the window.
    const std::int64_t x0 = std::clamp<std::int64_t>(left, 0, width);
    const std::int64_t x1 = std::clamp<std::int64_t>(right, x0, width);
    const std::int64_t y0 = std::clamp<std::int64_t>(top, 0, height);
    const std::int64_t y1 = std::clamp<std::int64_t>(bottom, y0, height);
    glScissor(static_cast<GLint>(x0), static_cast<GLint>(flippedY(y0, y1 - y0)),
              static_cast<GLsizei>(x1 - x0), static_cast<GLsizei>(y1 - y0));
}

// ---- The device: frames ---------------------------------------------------------------------------

HRESULT Device::TestCooperativeLevel() {
    if (!liveWindow(handle) || cooperation == Cooperation::Lost) {
        return D3DERR_DEVICELOST;
    }
    return cooperation == Cooperation::NotReset ? D3DERR_DEVICENOTRESET : D3D_OK;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* parameters) {
    if (parameters == nullptr || inScene) {
        return D3DERR_INVALIDCALL;
    }
    if (cooperation == Cooperation::Lost) {
        return D3DERR_DEVICELOST;
    }
    if (failingResets > 0) {
        --failingResets;
        return D3DERR_DEVICELOST;
    }
    HRESULT result = apply(*parameters);
    if (SUCCEEDED(result)) {
        cooperation = Cooperation::Operational;
    }
    return result;
}

HRESULT Device::BeginScene() {
    if (inScene) {
        return D3DERR_INVALIDCALL;
    }
    inScene = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    if (!inScene) {
        return D3DERR_INVALIDCALL;
    }
    inScene = false;
    return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD stencil) {
    if (count > 0 && rects == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    if (cooperation != Cooperation::Operational) {
        return D3D_OK;
    }
    if (!makeCurrent()) {
        return D3DERR_INVALIDCALL;
    }
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        mask |= GL_COLOR_BUFFER_BIT;
        glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                     ((color >> 24) & 0xFF) / 255.0f);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        mask |= GL_DEPTH_BUFFER_BIT;
        glClearDepth(z);
        glDepthMask(GL_TRUE);
    }
    if (flags & D3DCLEAR_STENCIL) {
        mask |= GL_STENCIL_BUFFER_BIT;
        glClearStencil(static_cast<GLint>(stencil));
    }
    // Draws set the scissor test again from the device's state.
    if (count == 0) {
        glDisable(GL_SCISSOR_TEST);
        glClear(mask);
        return D3D_OK;
    }
    glEnable(GL_SCISSOR_TEST);
    for (DWORD i = 0; i < count; ++i) {
        const D3DRECT& r = rects[i];
        scissorOnBackBuffer(r.x1, r.y1, r.x2, r.y2);
        glClear(mask);
    }
    glDisable(GL_SCISSOR_TEST);
    return D3D_OK;
}

HRESULT Device::Present(const RECT*, const RECT*, HWND, const RGNDATA*) {
    if (cooperation != Cooperation::Operational || !makeCurrent()) {
        return D3DERR_DEVICELOST;
    }
    SDL_GL_SwapWindow(window);
    return D3D_OK;
}

// ---- The device: resources ------------------------------------------------------------------------

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD, D3DPOOL pool,
                                   IDirect3DVertexBuffer9** buffer, HANDLE*) {
    if (buffer == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *buffer = nullptr;
    if (length == 0 || usage != 0 || pool != D3DPOOL_MANAGED) {
        return D3DERR_INVALIDCALL;
    }
    auto* made = new VertexBuffer(this, length);
    if (!made->create()) {
        made->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *buffer = made;
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9** buffer, HANDLE*) {
    if (buffer == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *buffer = nullptr;
    if (length == 0 || usage != 0 || format != D3DFMT_INDEX16 || pool != D3DPOOL_MANAGED) {
        return D3DERR_INVALIDCALL;
    }
    auto* made = new IndexBuffer(this, length);
    if (!made->create()) {
        made->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *buffer = made;
    return D3D_OK;
}

HRESULT Device::CreateTexture(UINT textureWidth, UINT textureHeight, UINT levels, DWORD usage,
                              D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture, HANDLE*) {
    if (texture == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *texture = nullptr;
    TextureLayout layout{};
    if (textureWidth == 0 || textureHeight == 0 || levels > 1 || usage != 0 || pool != D3DPOOL_MANAGED ||
        !textureLayoutOf(format, layout)) {
        return D3DERR_INVALIDCALL;
    }
    auto* made = new Texture(this, textureWidth, textureHeight, layout);
    if (!made->create()) {
        made->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *texture = made;
    return D3D_OK;
}

// ---- The device: test extensions ------------------------------------------------------------------

HRESULT Device::ReadBackBuffer(const RECT& rect, D3DCOLOR* pixels) {
    if (pixels == nullptr || rect.left < 0 || rect.top < 0 || rect.right <= rect.left ||
        rect.bottom <= rect.top || rect.right > static_cast<LONG>(width) ||
        rect.bottom > static_cast<LONG>(height) || !makeCurrent()) {
        return D3DERR_INVALIDCALL;
    }
    const LONG rectWidth = rect.right - rect.left;
    const LONG rectHeight = rect.bottom - rect.top;
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Bytes B, G, R, A: a D3DCOLOR in memory. Read straight into the caller's pixels, then turned
    // upside down in place: OpenGL's first row is the bottom one.
    glReadPixels(rect.left, static_cast<GLint>(flippedY(rect.top, rectHeight)), rectWidth, rectHeight,
                 GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    const size_t rowLength = static_cast<size_t>(rectWidth);
    for (LONG top = 0, bottom = rectHeight - 1; top < bottom; ++top, --bottom) {
        std::swap_ranges(pixels + static_cast<size_t>(top) * rowLength,
                         pixels + static_cast<size_t>(top + 1) * rowLength,
                         pixels + static_cast<size_t>(bottom) * rowLength);
    }
    return D3D_OK;
}

void Device::UseGeneralProgramOnly(BOOL generalOnly) {
    specialise = generalOnly == FALSE;
}

BOOL Device::LastDrawWasSpecialised() {
    return lastDrawSpecialised ? TRUE : FALSE;
}

void Device::SimulateDeviceLoss() {
    cooperation = Cooperation::Lost;
}

void Device::SimulateDeviceReturn(UINT resetsToFail) {
    cooperation = Cooperation::NotReset;
    failingResets = resetsToFail;
}

namespace {

// ---- The Direct3D object --------------------------------------------------------------------------

class Direct3D final : public RefCounted<IDirect3D9> {
public:
    UINT GetAdapterCount() override {
        const int displays = SDL_GetNumVideoDisplays();
        return displays > 0 ? static_cast<UINT>(displays) : 0;
    }

    HMONITOR GetAdapterMonitor(UINT adapter) override {
        return adapter < GetAdapterCount()
                   ? reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(adapter) + 1)
                   : nullptr;
    }

    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
        if (mode == nullptr || adapter >= GetAdapterCount()) {
            return D3DERR_INVALIDCALL;
        }
        *mode = D3DDISPLAYMODE{};
        SDL_DisplayMode desktop{};
        if (SDL_GetDesktopDisplayMode(static_cast<int>(adapter), &desktop) != 0) {
            setErrorText(std::string("SDL_GetDesktopDisplayMode: ") + SDL_GetError());
            return D3DERR_NOTAVAILABLE;
        }
        mode->Width = static_cast<UINT>(desktop.w);
        mode->Height = static_cast<UINT>(desktop.h);
        mode->RefreshRate = static_cast<UINT>(desktop.refresh_rate);
        mode->Format = D3DFMT_X8R8G8B8;
        return D3D_OK;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override {
        if (device == nullptr || parameters == nullptr || adapter != D3DADAPTER_DEFAULT ||
            type != D3DDEVTYPE_HAL) {
            return D3DERR_INVALIDCALL;
        }
        *device = nullptr;
        HWND handle = parameters->hDeviceWindow != nullptr ? parameters->hDeviceWindow : focusWindow;
        SDL_Window* window = sdlWindowOf(handle);
        if (window == nullptr) {
            setErrorText("CreateDevice: no such window");
            return D3DERR_INVALIDCALL;
        }
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (context == nullptr) {
            setErrorText(std::string("SDL_GL_CreateContext: ") + SDL_GetError());
            return D3DERR_NOTAVAILABLE;
        }
        auto* made = new Device(window, handle, context);
        if (!made->createPipeline()) {
            made->Release();
            return D3DERR_NOTAVAILABLE;
        }
        HRESULT result = made->apply(*parameters);
        if (FAILED(result)) {
            made->Release();
            return result;
        }
        *device = made;
        return D3D_OK;
    }
};

} // namespace

} // namespace oslayer::d3d9

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION || !oslayer::ensureVideo()) {
        return nullptr;
    }
    return new oslayer::d3d9::Direct3D();
}
