// Direct3D 9 device states and indexed drawing on OpenGL: the states are kept and put into OpenGL
// right before each draw.

#include "oslayer/d3d9Objects.h"

#include <algorithm>
#include <cstdint>

namespace oslayer::d3d9 {

namespace {

// The viewport's DWORDs reach beyond what OpenGL's integers hold.
GLint toGlInt(std::int64_t value) {
    // Clamping keeps an oversized value positive: a height of 0xFFFFFFFF becomes 2147483647, while
    // a plain cast would give -1, which glViewport refuses.
    return static_cast<GLint>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// Row vectors: a position goes through a first, then b.
D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX product{};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                // Each entry is a row of a times a column of b, so a row vector times the product
                // equals the vector times a, then times b. Swapping the arguments would swap the
                // order of the transforms.
                sum += a.m[row][k] * b.m[k][column];
            }
            product.m[row][column] = sum;
        }
    }
    return product;
}

// SetRenderState stores blend values unchecked, so the default here covers D3DBLEND_ONE and also
// any value outside the enum.
GLenum blendFactor(DWORD blend) {
    switch (blend) {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    default:
        return GL_ONE;
    }
}

// D3DBLENDOP_ADD and unknown values both end as addition. With GL_MIN and GL_MAX, OpenGL ignores
// the blend factors.
GLenum blendEquation(DWORD operation) {
    switch (operation) {
    case D3DBLENDOP_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
        return GL_MIN;
    case D3DBLENDOP_MAX:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

// Wrapping is the result for D3DTADDRESS_WRAP and for any value SetSamplerState took that is not
// in the enum.
GLint wrapMode(DWORD address) {
    switch (address) {
    case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    default:
        return GL_REPEAT;
    }
}

// Bytes of one vertex of a flexible vertex format; 0 for bits the layer does not read.
UINT vertexSize(DWORD fvf) {
    // A position is mandatory, so a format of only colour or texture coordinates also gives 0.
    // SetFVF and DrawIndexedPrimitive both take 0 as a reason to refuse.
    if ((fvf & ~(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1)) != 0 || !(fvf & D3DFVF_XYZ)) {
        return 0;
    }
    // Three position floats take 12 bytes, the packed colour 4 and two texture coordinate floats
    // 8. All three bits together give 24, and position with texture coordinates gives 20.
    return 12 + ((fvf & D3DFVF_DIFFUSE) ? 4 : 0) + ((fvf & D3DFVF_TEX1) ? 8 : 0);
}

} // namespace

// ---- The device: states ---------------------------------------------------------------------------

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE which, const D3DMATRIX* matrix) {
    if (matrix == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    switch (which) {
    case D3DTS_WORLD:
        // The matrix is copied, so the caller may change or free its own afterwards. The three
        // matrices are multiplied together only in applyStates, so the order in which they are set
        // does not matter.
        state.world = *matrix;
        return D3D_OK;
    case D3DTS_VIEW:
        state.view = *matrix;
        return D3D_OK;
    case D3DTS_PROJECTION:
        state.projection = *matrix;
        return D3D_OK;
    }
    return D3DERR_INVALIDCALL;
}

// Values are only recorded here and reach OpenGL at the next draw, so no current context is
// needed. Enum values are not checked: an unknown one still returns D3D_OK and is mapped to a
// fallback when drawing.
HRESULT Device::SetRenderState(D3DRENDERSTATETYPE which, DWORD value) {
    switch (which) {
    case D3DRS_ZENABLE:
        // This alone does not turn the depth test on: applyStates also wants the automatic depth
        // buffer.
        state.zEnable = value != FALSE;
        return D3D_OK;
    case D3DRS_ALPHATESTENABLE:
        state.alphaTest = value != FALSE;
        return D3D_OK;
    case D3DRS_SRCBLEND:
        state.sourceBlend = value;
        return D3D_OK;
    case D3DRS_DESTBLEND:
        state.destinationBlend = value;
        return D3D_OK;
    case D3DRS_CULLMODE:
        state.cullMode = value;
        return D3D_OK;
    case D3DRS_ALPHAREF:
        // Only the low byte counts, so 0x1FF is kept as 255. The programs receive it on this 0 to
        // 255 scale, not as a fraction.
        state.alphaReference = value & 0xFF;
        return D3D_OK;
    case D3DRS_ALPHAFUNC:
        // A function outside D3DCMP_NEVER to D3DCMP_ALWAYS is stored as given, and currentKey then
        // treats it as D3DCMP_ALWAYS.
        state.alphaFunction = value;
        return D3D_OK;
    case D3DRS_ALPHABLENDENABLE:
        state.alphaBlend = value != FALSE;
        return D3D_OK;
    case D3DRS_STENCILENABLE:
        state.stencil = value != FALSE;
        return D3D_OK;
    case D3DRS_LIGHTING:
        // Vertices carry no normals, so lighting would change nothing the layer draws.
        state.lighting = value != FALSE;
        return D3D_OK;
    case D3DRS_BLENDOP:
        state.blendOperation = value;
        return D3D_OK;
    case D3DRS_SCISSORTESTENABLE:
        state.scissorTest = value != FALSE;
        return D3D_OK;
    }
    return D3DERR_INVALIDCALL;
}

// Operations and arguments are stored raw. currentKey later reduces them to what the shader tells
// apart, so different values here can lead to the same program.
HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage != 0) {
        return D3DERR_INVALIDCALL;
    }
    switch (type) {
    case D3DTSS_COLOROP:
        state.colorOperation = value;
        return D3D_OK;
    case D3DTSS_COLORARG1:
        state.colorArgument1 = value;
        return D3D_OK;
    case D3DTSS_COLORARG2:
        state.colorArgument2 = value;
        return D3D_OK;
    case D3DTSS_ALPHAOP:
        state.alphaOperation = value;
        return D3D_OK;
    case D3DTSS_ALPHAARG1:
        state.alphaArgument1 = value;
        return D3D_OK;
    case D3DTSS_ALPHAARG2:
        state.alphaArgument2 = value;
        return D3D_OK;
    case D3DTSS_TEXCOORDINDEX:
        // One set of texture coordinates: index 0 is the only one there is.
        state.texCoordIndex = value;
        return value == 0 ? D3D_OK : D3DERR_INVALIDCALL;
    }
    return D3DERR_INVALIDCALL;
}

// The values wait in the device state and are written to whichever texture is bound at draw time,
// so they may be set before or after SetTexture.
HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (sampler != 0) {
        return D3DERR_INVALIDCALL;
    }
    switch (type) {
    case D3DSAMP_ADDRESSU:
        state.addressU = value;
        return D3D_OK;
    case D3DSAMP_ADDRESSV:
        state.addressV = value;
        return D3D_OK;
    case D3DSAMP_MAGFILTER:
        state.magFilter = value;
        return D3D_OK;
    case D3DSAMP_MINFILTER:
        state.minFilter = value;
        return D3D_OK;
    case D3DSAMP_MIPFILTER:
        // Kept but not used by applyTexture, as textures have a single level.
        state.mipFilter = value;
        return D3D_OK;
    }
    return D3DERR_INVALIDCALL;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    if (stage != 0) {
        return D3DERR_INVALIDCALL;
    }
    // Every texture of this layer is one of its Texture objects.
    auto* made = static_cast<Texture*>(static_cast<IDirect3DTexture9*>(texture));
    // The new reference is taken before the old one is dropped. When the same texture is set again
    // and the device holds its last reference, the other order would free it while it is still
    // being bound.
    if (made != nullptr) {
        made->AddRef();
    }
    if (boundTexture != nullptr) {
        boundTexture->Release();
    }
    boundTexture = made;
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport) {
    if (viewport == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // Nothing is checked here; sizes too large for OpenGL are clamped when applyStates uses them.
    state.viewport = *viewport;
    return D3D_OK;
}

HRESULT Device::SetScissorRect(const RECT* rect) {
    if (rect == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // The rectangle is kept even while the scissor test is off and takes effect once
    // D3DRS_SCISSORTESTENABLE is set.
    state.scissor = *rect;
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
    if (streamNumber != 0) {
        return D3DERR_INVALIDCALL;
    }
    auto* made = static_cast<VertexBuffer*>(buffer);
    // As in SetTexture, AddRef comes before Release so that setting the current buffer again
    // cannot free it. Null leaves no stream, and draws are then refused.
    if (made != nullptr) {
        made->AddRef();
    }
    if (stream != nullptr) {
        stream->Release();
    }
    stream = made;
    // The stride is compared with the vertex format only when drawing, so SetStreamSource and
    // SetFVF may come in either order.
    state.streamOffset = offset;
    state.streamStride = stride;
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* buffer) {
    auto* made = static_cast<IndexBuffer*>(buffer);
    // The same reference order as for the stream: take the new one first, then release the old.
    if (made != nullptr) {
        made->AddRef();
    }
    if (indices != nullptr) {
        indices->Release();
    }
    indices = made;
    return D3D_OK;
}

HRESULT Device::SetFVF(DWORD fvf) {
    // A refused format leaves the previous one in force.
    if (vertexSize(fvf) == 0) {
        return D3DERR_INVALIDCALL;
    }
    state.fvf = fvf;
    return D3D_OK;
}

// ---- The device: drawing --------------------------------------------------------------------------

void Device::applyStates() {
    const D3DVIEWPORT9& viewport = state.viewport;
    // OpenGL places a viewport by its lower edge counted from the bottom, while Y is the upper
    // edge counted from the top, so the flip needs the height too.
    glViewport(toGlInt(viewport.X), toGlInt(flippedY(viewport.Y, viewport.Height)), toGlInt(viewport.Width),
               toGlInt(viewport.Height));
    glDepthRange(viewport.MinZ, viewport.MaxZ);
    // OpenGL keeps its switches from one draw to the next, so each test is explicitly turned off
    // when unused; otherwise an earlier draw's setting would leak into this one.
    if (state.scissorTest) {
        const RECT& r = state.scissor;
        glEnable(GL_SCISSOR_TEST);
        scissorOnBackBuffer(r.left, r.top, r.right, r.bottom);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    if (state.alphaBlend) {
        glEnable(GL_BLEND);
        // The same factors apply to colour and alpha. With source alpha and its inverse, a source
        // alpha of 0.5 over an opaque pixel leaves 0.5 * 0.5 + 1 * 0.5 = 0.75 in the back buffer's
        // alpha.
        glBlendFunc(blendFactor(state.sourceBlend), blendFactor(state.destinationBlend));
        glBlendEquation(blendEquation(state.blendOperation));
    } else {
        glDisable(GL_BLEND);
    }
    // Disabling the test in OpenGL also stops depth writes. With GL_LEQUAL a later triangle at
    // equal depth draws over the earlier one.
    if (state.zEnable && autoDepth) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    // Off whatever D3DRS_STENCILENABLE says; that state is only stored.
    glDisable(GL_STENCIL_TEST);
    if (state.cullMode == D3DCULL_NONE) {
        glDisable(GL_CULL_FACE);
    } else {
        // The model culls by winding on a screen whose y grows downwards; OpenGL's grows upwards.
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(state.cullMode == D3DCULL_CCW ? GL_CCW : GL_CW);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    const ProgramKey key = currentKey();
    // The general program is the fallback, replaced only when a specialised one was made for
    // exactly this key. lastDrawSpecialised also decides below which uniforms are sent.
    const Program* program = &general;
    lastDrawSpecialised = false;
    if (specialise) {
        for (const auto& [made, specialisedProgram] : specialised) {
            if (made == key) {
                program = &specialisedProgram;
                lastDrawSpecialised = true;
                break;
            }
        }
    }
    // This must precede the uniform calls, here and in applyTexture, because glUniform writes to
    // the program in use.
    glUseProgram(program->name);
    // Row vectors through world, view and projection; the row-major product read column-major is
    // the same mapping for OpenGL's column vectors.
    const D3DMATRIX transform = multiply(multiply(state.world, state.view), state.projection);
    glUniformMatrix4fv(program->transform, 1, GL_FALSE, &transform.m[0][0]);
    glUniform1f(program->alphaReference, static_cast<float>(state.alphaReference));
    // A specialised program was chosen by these very choices, so only the general one needs them
    // as uniforms. Operations go in raw, arguments without their modifier bits, and the texture
    // kind and alpha function as currentKey normalised them.
    if (!lastDrawSpecialised) {
        glUniform1i(program->textureKind, key.textureKind);
        glUniform1i(program->colorOperation, static_cast<GLint>(state.colorOperation));
        glUniform1i(program->colorArgument1, static_cast<GLint>(state.colorArgument1 & 0xF));
        glUniform1i(program->colorArgument2, static_cast<GLint>(state.colorArgument2 & 0xF));
        glUniform1i(program->alphaOperation, static_cast<GLint>(state.alphaOperation));
        glUniform1i(program->alphaArgument1, static_cast<GLint>(state.alphaArgument1 & 0xF));
        glUniform1i(program->alphaArgument2, static_cast<GLint>(state.alphaArgument2 & 0xF));
        glUniform1i(program->alphaFunction, key.alphaFunction);
    }
    applyTexture(*program);
}

// Reduces the states to a form where settings that draw alike compare equal, so that the search in
// applyStates finds a program more often. For example, with D3DTOP_SELECTARG1 the second argument
// is written as diffuse whatever its state holds.
ProgramKey Device::currentKey() const {
    const auto argument = [](DWORD value) {
        // Only the low four bits select the source. D3DTA_CURRENT counts as diffuse, because at
        // stage 0 no earlier stage has produced a colour.
        return (value & 0xF) == D3DTA_TEXTURE ? static_cast<GLint>(D3DTA_TEXTURE)
                                              : static_cast<GLint>(D3DTA_DIFFUSE);
    };
    // An operation the shader does not know gives the diffuse colour, as D3DTOP_DISABLE does; an
    // argument it does not read is written as the diffuse one.
    const auto stage = [&argument](DWORD operation, DWORD first, DWORD second, GLint& op, GLint& arg1,
                                   GLint& arg2) {
        op = operation == D3DTOP_SELECTARG1 || operation == D3DTOP_SELECTARG2 || operation == D3DTOP_MODULATE
                 ? static_cast<GLint>(operation)
                 : static_cast<GLint>(D3DTOP_DISABLE);
        arg1 = op == D3DTOP_SELECTARG1 || op == D3DTOP_MODULATE ? argument(first) : D3DTA_DIFFUSE;
        arg2 = op == D3DTOP_SELECTARG2 || op == D3DTOP_MODULATE ? argument(second) : D3DTA_DIFFUSE;
    };
    ProgramKey key{};
    // 0 means no texture, 1 one with colour and 2 alpha only. A texture object whose OpenGL name
    // is still 0 counts as none, matching the test in applyTexture.
    key.textureKind = boundTexture == nullptr || boundTexture->name() == 0 ? 0
                      : boundTexture->isAlphaOnly()                        ? 2
                                                                           : 1;
    stage(state.colorOperation, state.colorArgument1, state.colorArgument2, key.colorOperation,
          key.colorArgument1, key.colorArgument2);
    stage(state.alphaOperation, state.alphaArgument1, state.alphaArgument2, key.alphaOperation,
          key.alphaArgument1, key.alphaArgument2);
    // A disabled alpha test becomes D3DCMP_ALWAYS, so off and always passing share one key.
    key.alphaFunction =
        state.alphaTest && state.alphaFunction >= D3DCMP_NEVER && state.alphaFunction <= D3DCMP_ALWAYS
            ? static_cast<GLint>(state.alphaFunction)
            : static_cast<GLint>(D3DCMP_ALWAYS);
    return key;
}

void Device::applyTexture(const Program& program) {
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(program.sampler, 0);
    if (boundTexture == nullptr || boundTexture->name() == 0) {
        glBindTexture(GL_TEXTURE_2D, 0);
        return;
    }
    glBindTexture(GL_TEXTURE_2D, boundTexture->name());
    // Samplers are device state in the model and texture state in OpenGL.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                    state.magFilter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    // No mipmap filter is chosen, since there is one level. OpenGL's default minification filter
    // expects mipmaps, so this has to be set. Anything but D3DTEXF_LINEAR falls back to nearest.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    state.minFilter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapMode(state.addressU));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapMode(state.addressV));
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                     UINT numVertices, UINT startIndex, UINT primitiveCount) {
    const UINT size = vertexSize(state.fvf);
    // Locked buffers are refused because the device reads their content only after the unlock. A
    // stride larger than the format is fine and skips the extra bytes; a smaller one would make
    // vertices overlap.
    if (type != D3DPT_TRIANGLELIST || !inScene || stream == nullptr || indices == nullptr || size == 0 ||
        state.streamStride < size || baseVertexIndex < 0 || stream->isLocked() || indices->isLocked()) {
        return D3DERR_INVALIDCALL;
    }
    // Computed in 64 bits, as 32-bit sums could wrap to a small value and pass. Offset 48, base 4,
    // minimum 0, 4 vertices and stride 24 end at 48 + 8 * 24 = 240 bytes. The index values
    // themselves are not inspected.
    const uint64_t vertexEnd =
        static_cast<uint64_t>(state.streamOffset) +
        (static_cast<uint64_t>(baseVertexIndex) + minVertexIndex + numVertices) * state.streamStride;
    // Three 16-bit indices per triangle: start 6 with 2 triangles ends at (6 + 6) * 2 = 24 bytes.
    const uint64_t indexEnd = (static_cast<uint64_t>(startIndex) + 3ull * primitiveCount) * sizeof(uint16_t);
    if (vertexEnd > stream->length() || indexEnd > indices->length()) {
        return D3DERR_INVALIDCALL;
    }
    // Checked after the arguments, so a bad call fails even on a lost device, while a valid one
    // succeeds without drawing. Ruling out zero vertices also keeps the last index passed to
    // glDrawRangeElements from wrapping.
    if (primitiveCount == 0 || numVertices == 0 || cooperation != Cooperation::Operational) {
        return D3D_OK;
    }
    if (!makeCurrent()) {
        return D3DERR_INVALIDCALL;
    }
    applyStates();
    // The vertex array comes first because it records the index buffer binding and attribute
    // pointers set below.
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, stream->name());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->name());
    const auto stride = static_cast<GLsizei>(state.streamStride);
    // The base vertex is folded into the attribute offset, so the indices are used unchanged.
    // Offset 48, base 4 and stride 24 start at byte 144, with the colour at 156 and the texture
    // coordinates at 160.
    uintptr_t offset = state.streamOffset + static_cast<uintptr_t>(baseVertexIndex) * state.streamStride;
    glEnableVertexAttribArray(kPositionAttribute);
    glVertexAttribPointer(kPositionAttribute, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset));
    offset += 12;
    if (state.fvf & D3DFVF_DIFFUSE) {
        glEnableVertexAttribArray(kColorAttribute);
        // Normalised bytes arrive as 0 to 1 in memory order: blue, green, red, alpha.
        glVertexAttribPointer(kColorAttribute, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              reinterpret_cast<void*>(offset));
        // Texture coordinates follow the colour only when there is one; without it they start
        // right after the position.
        offset += 4;
    } else {
        // Without a colour the model's vertices are opaque white.
        glDisableVertexAttribArray(kColorAttribute);
        glVertexAttrib4f(kColorAttribute, 1.0f, 1.0f, 1.0f, 1.0f);
    }
    if (state.fvf & D3DFVF_TEX1) {
        glEnableVertexAttribArray(kTexCoordAttribute);
        glVertexAttribPointer(kTexCoordAttribute, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offset));
    } else {
        glDisableVertexAttribArray(kTexCoordAttribute);
        // A disabled array makes OpenGL use this constant for every vertex, so it is set again
        // here rather than left to an earlier value.
        glVertexAttrib2f(kTexCoordAttribute, 0.0f, 0.0f);
    }
    // The range is inclusive and counts index values before the base vertex: minimum 0 with 4
    // vertices gives 0 to 3. The last argument is a byte offset into the bound index buffer, not a
    // pointer to memory.
    glDrawRangeElements(GL_TRIANGLES, minVertexIndex, minVertexIndex + numVertices - 1,
                        static_cast<GLsizei>(3 * primitiveCount), GL_UNSIGNED_SHORT,
                        reinterpret_cast<void*>(static_cast<uintptr_t>(startIndex) * sizeof(uint16_t)));
    // Unbinding keeps later index buffer bindings from changing this vertex array.
    glBindVertexArray(0);
    return D3D_OK;
}

} // namespace oslayer::d3d9
