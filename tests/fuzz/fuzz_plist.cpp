// Feeds arbitrary bytes to the property-list reader, then writes what it read and reads that again.
#include "core/ByteBuffer.h"
#include "core/Value.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) {
        return 0;
    }
    tarn::ByteBuffer buffer(data, static_cast<uint32_t>(size));
    tarn::Value value = tarn::Value::fromPlistText(buffer);
    (void)value.toString();

    std::string written = "<plist version=\"1.0\">\n" + value.toPlist() + "</plist>\n";
    tarn::ByteBuffer again(written.data(), static_cast<uint32_t>(written.size()));
    tarn::Value reread = tarn::Value::fromPlistText(again);
    if (reread.getKind() != value.getKind() && value.getKind() != tarn::Value::DATE &&
        value.getKind() != tarn::Value::DATA) {
        __builtin_trap();
    }
    return 0;
}
