// Direct3D 9 buffers and textures on OpenGL buffer and texture objects.

#include "oslayer/HugePages.h"
#include "oslayer/d3d9Objects.h"

#include <cstring>

namespace oslayer::d3d9 {

// Allocated once and never deleted, so a resource released while static objects are torn down at
// exit still finds a live mutex.
std::recursive_mutex& DeviceResource::links() {
    static auto* mutex = new std::recursive_mutex();
    return *mutex;
}

DeviceResource::DeviceResource(Device* device) : device(device) {
    device->adopt(this);
}

DeviceResource::~DeviceResource() {
    detach();
}

// Safe to call twice: the derived destructor's call clears the pointer, and the later one from
// ~DeviceResource then does nothing.
void DeviceResource::detach() {
    std::lock_guard<std::recursive_mutex> link(links());
    if (device != nullptr) {
        device->forget(this);
        device = nullptr;
    }
}

bool DeviceResource::useContext() const {
    std::lock_guard<std::recursive_mutex> link(links());
    return device != nullptr && device->makeCurrent();
}

// ---- Buffers --------------------------------------------------------------------------------------

BufferStorage::BufferStorage(Device* device, UINT length) : DeviceResource(device), size(length) {}

// The lock spans the null test, the OpenGL calls and detach, so the device cannot orphan this
// buffer halfway. A null device means the buffer object already went with the context.
BufferStorage::~BufferStorage() {
    std::lock_guard<std::recursive_mutex> link(links());
    if (buffer != 0 && device != nullptr) {
        if (!useContext()) {
            // Dropped on another thread: deleting also unmaps a buffer left locked.
            device->discardBuffer(buffer);
        } else {
            if (locked) {
                // glUnmapBuffer works on the bound target, not on a name, so the buffer is bound
                // first.
                glBindBuffer(GL_ARRAY_BUFFER, buffer);
                glUnmapBuffer(GL_ARRAY_BUFFER);
            }
            glDeleteBuffers(1, &buffer);
        }
    }
    detach();
}

bool BufferStorage::create() {
    if (!useContext()) {
        return false;
    }
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // Reserves the full size without filling it; lock later maps ranges of this storage. On
    // failure the name stays in buffer and the destructor frees it.
    glBufferData(GL_ARRAY_BUFFER, size, nullptr, GL_STREAM_DRAW);
    return buffer != 0 && glGetError() == GL_NO_ERROR;
}

HRESULT BufferStorage::lock(UINT offset, UINT lockSize, void** data, DWORD flags) {
    if (data == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *data = nullptr;
    // Size 0 asks for everything from offset on: with 100 bytes and offset 40 it becomes 60.
    // Offset 100 leaves 0, which the next check refuses.
    if (lockSize == 0 && offset <= size) {
        lockSize = size - offset;
    }
    // The offset is tested before the subtraction, which could otherwise wrap below zero.
    // Comparing with what is left also avoids overflow in offset + lockSize: of 100 bytes, offset
    // 90 with size 20 fails because 20 > 10.
    if (locked || offset > size || lockSize > size - offset || lockSize == 0 || !useContext()) {
        return D3DERR_INVALIDCALL;
    }
    GLbitfield access = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT;
    // The order decides when flags are combined: read-only beats discard, and discard beats
    // no-overwrite.
    if (flags & D3DLOCK_READONLY) {
        access = GL_MAP_READ_BIT;
    } else if (flags & D3DLOCK_DISCARD) {
        // The whole old content goes: OpenGL may hand out fresh memory instead of waiting for draws.
        access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT;
    } else if (flags & D3DLOCK_NOOVERWRITE) {
        // OpenGL does not wait for pending draws here, so the caller must keep off ranges that
        // they still read.
        access = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
    }
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    void* mapped = glMapBufferRange(GL_ARRAY_BUFFER, offset, lockSize, access);
    if (mapped == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // Set only once the mapping succeeded, so a failed lock can simply be tried again.
    locked = true;
    *data = mapped;
    return D3D_OK;
}

HRESULT BufferStorage::unlock() {
    if (!locked || !useContext()) {
        return D3DERR_INVALIDCALL;
    }
    locked = false;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // False when the memory was lost meanwhile (a mode switch): the content is undefined, as after a
    // discard.
    glUnmapBuffer(GL_ARRAY_BUFFER);
    return D3D_OK;
}

// The mapping dies with the context, so the lock is dropped too, and a later unlock returns
// D3DERR_INVALIDCALL.
void BufferStorage::orphan() {
    buffer = 0;
    locked = false;
    device = nullptr;
}

// ---- Textures -------------------------------------------------------------------------------------

bool textureLayoutOf(D3DFORMAT format, TextureLayout& layout) {
    // The model's formats name channels from the high bits down, stored little-endian: A8R8G8B8 is the
    // bytes B, G, R, A, which OpenGL calls BGRA; the 16-bit ones are OpenGL's reversed packings.
    switch (format) {
    case D3DFMT_A8R8G8B8:
        layout = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false};
        return true;
    // Still four bytes per pixel in memory, but GL_RGB8 stores no alpha, so the shader samples it
    // as 1 whatever the X byte holds.
    case D3DFMT_X8R8G8B8:
        layout = {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false};
        return true;
    case D3DFMT_A8:
        layout = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, true};
        return true;
    // Reversed packing puts blue in the lowest bits and alpha in the highest: 0xF800 is opaque
    // with red at 8 of 15.
    case D3DFMT_A4R4G4B4:
        layout = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, false};
        return true;
    case D3DFMT_A1R5G5B5:
        layout = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, false};
        return true;
    // Not reversed: with GL_RGB the first channel, red, already sits in the high bits, so 0xF800
    // is pure red.
    case D3DFMT_R5G6B5:
        layout = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, false};
        return true;
    default:
        return false;
    }
}

Texture::Texture(Device* device, UINT width, UINT height, const TextureLayout& layout)
    : DeviceResource(device), width(width), height(height), layout(layout) {}

Texture::~Texture() {
    std::lock_guard<std::recursive_mutex> link(links());
    if (texture != 0 && device != nullptr) {
        if (useContext()) {
            glDeleteTextures(1, &texture);
        } else {
            // The loading screen's worker may hold the last reference; only the device's thread may
            // touch the context.
            device->discardTexture(texture);
        }
    }
    detach();
}

bool Texture::create() {
    if (!useContext()) {
        return false;
    }
    // Empties the errors left by earlier calls, so that the final glGetError speaks for this
    // texture alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    // Refused before a name is generated, so texture stays 0 and the destructor has nothing to
    // delete.
    if (width > static_cast<UINT>(largest) || height > static_cast<UINT>(largest)) {
        return false;
    }
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    // One level: without this a texture sampled with a linear minifying filter would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, layout.internalFormat, static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, layout.format, layout.type, nullptr);
    return texture != 0 && glGetError() == GL_NO_ERROR;
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (surface == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *surface = nullptr;
    if (level != 0) {
        return D3DERR_INVALIDCALL;
    }
    *surface = new Surface(this);
    return D3D_OK;
}

// Hands out a temporary copy of the whole level, which unlockPixels uploads and frees. One lock at
// a time: a second would replace the block the first caller is still writing to.
HRESULT Texture::lockPixels(D3DLOCKED_RECT* lockedRect, DWORD flags) {
    if (lockedRect == nullptr || locked) {
        return D3DERR_INVALIDCALL;
    }
    // Rows are packed without padding: 1024 pixels of 4 bytes give a pitch of 4096.
    const size_t pitch = static_cast<size_t>(width) * layout.bytesPerPixel;
    const size_t bytes = pitch * height;
    staging.reset(static_cast<std::uint8_t*>(allocateForHugePages(bytes)));
    if (!staging && bytes != 0) {
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    // A caller that discards and then writes only some pixels uploads zeros for the rest, not
    // leftover heap contents.
    if (bytes != 0) {
        std::memset(staging.get(), 0, bytes);
    }
    // No copy is kept between locks, so unless the caller discards the old pixels they must be
    // read back from OpenGL.
    if (!(flags & D3DLOCK_DISCARD)) {
        if (!useContext()) {
            staging.reset();
            return D3DERR_INVALIDCALL;
        }
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        // The default alignment of 4 would pad rows: a 5-pixel A8 row would take 8 bytes instead
        // of 5, and the read would overrun staging.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, layout.format, layout.type, staging.get());
    }
    locked = true;
    lockedRect->Pitch = static_cast<INT>(pitch);
    lockedRect->pBits = staging.get();
    return D3D_OK;
}

HRESULT Texture::unlockPixels() {
    if (!locked) {
        return D3DERR_INVALIDCALL;
    }
    locked = false;
    if (useContext()) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                        layout.format, layout.type, staging.get());
    }
    // OpenGL keeps the pixels; a second copy here would only double the memory of every atlas.
    staging.reset();
    return D3D_OK;
}

// The staging block and the lock stay, since that memory is not OpenGL's: a pointer from
// lockPixels remains valid until unlockPixels frees it.
void Texture::orphan() {
    texture = 0;
    device = nullptr;
}

Surface::Surface(Texture* texture) : texture(texture) {
    texture->AddRef();
}

// May delete the texture, when the caller has already released its own reference.
Surface::~Surface() {
    texture->Release();
}

// Only whole-level locks are offered; even a rectangle covering everything is refused. The lock
// belongs to the texture, so two surfaces of one texture cannot be locked together.
HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (rect != nullptr) {
        return D3DERR_INVALIDCALL;
    }
    return texture->lockPixels(locked, flags);
}

HRESULT Surface::UnlockRect() {
    return texture->unlockPixels();
}

} // namespace oslayer::d3d9
