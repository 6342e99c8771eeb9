// Feeds arbitrary bytes to gzip inflation, into an empty buffer and behind existing bytes.
#include "core/ByteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) {
        return 0;
    }
    tarn::ByteBuffer source(data, static_cast<uint32_t>(size));
    tarn::ByteBuffer out;
    out.gunzip(source);

    tarn::ByteBuffer behind("head", 4);
    behind.gunzip(source);
    if (behind.size != out.size + 4 || std::memcmp(behind.data, "head", 4) != 0 ||
        (out.size && std::memcmp(behind.data + 4, out.data, out.size) != 0)) {
        __builtin_trap();
    }
    return 0;
}
