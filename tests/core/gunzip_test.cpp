/*
 * Tests ByteBuffer::gunzip(), which inflates one gzip member and appends the result to the buffer
 * it is called on. Most compressed input is made on the spot with zlib. Problems are neither
 * thrown nor returned but logged as one line on standard output, so a helper captures that output
 * together with the result. The cases run from whole and joined members to cut, damaged and
 * foreign data, and to a result too large for a 32-bit size.
 */
#include "core/ByteBuffer.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <string>

namespace {

using tarn::ByteBuffer;

std::string textOf(const ByteBuffer& buffer) {
    // An empty buffer becomes an empty string without its data pointer being used.
    return buffer.size ? std::string(reinterpret_cast<const char*>(buffer.data), buffer.size) : std::string();
}

// Compresses with a gzip wrapper (window bits 31) or a zlib one (15).
std::string deflateText(const std::string& text, int windowBits = 31) {
    // The zeroed structure leaves the allocator fields null, which makes zlib use its own
    // allocation functions.
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound() gives the largest size the result can have, so a single deflate() call is
    // enough to finish; the surplus is cut off afterwards by total_out.
    std::string out(deflateBound(&stream, text.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A million bytes that compress, but not to nothing.
std::string millionBytes() {
    std::string text;
    text.reserve(1000000);
    // The fixed start value gives the same text in each run, and unsigned arithmetic wraps around
    // in a defined way.
    uint32_t state = 12345;
    while (text.size() < 1000000) {
        state = state * 1103515245u + 12345u;
        // With eight letters a byte carries at most three bits, so the text shrinks but its
        // compressed form stays long enough to be cut or damaged in the middle.
        text += static_cast<char>('a' + (state >> 16) % 8);
    }
    return text;
}

std::string gunzipped(const std::string& compressed, std::string* log = nullptr) {
    ByteBuffer source(compressed.data(), static_cast<uint32_t>(compressed.size()));
    ByteBuffer out;
    testing::internal::CaptureStdout();
    out.gunzip(source);
    std::string logged = testing::internal::GetCapturedStdout();
    if (log) {
        *log = logged;
    }
    return textOf(out);
}

TEST(Gunzip, InflatesAWholeMember) {
    std::string text = millionBytes();
    std::string log;
    EXPECT_EQ(gunzipped(deflateText(text), &log), text);
    EXPECT_EQ(log, "");
}

TEST(Gunzip, AppendsToWhatIsThere) {
    ByteBuffer out("head:", 5);
    std::string compressed = deflateText("body");
    out.gunzip(ByteBuffer(compressed.data(), static_cast<uint32_t>(compressed.size())));
    EXPECT_EQ(textOf(out), "head:body");
}

TEST(Gunzip, ReadsAFixtureFile) {
    ByteBuffer out;
    out.gunzip(ByteBuffer("tests/fixtures/core/hello.txt.gz"));
    EXPECT_EQ(textOf(out), "Tally Town\n");
}

TEST(Gunzip, OnlyTheFirstMemberIsRead) {
    std::string log;
    // Joined members are a legal gzip file, and the gzip tool would give both texts; here reading
    // ends quietly after the first.
    EXPECT_EQ(gunzipped(deflateText("first") + deflateText("second"), &log), "first");
    EXPECT_EQ(log, "");
}

TEST(Gunzip, TruncatedDataKeepsWhatCouldBeInflated) {
    std::string text = millionBytes();
    std::string compressed = deflateText(text);
    std::string log;
    std::string half = gunzipped(compressed.substr(0, compressed.size() / 2), &log);
    EXPECT_GT(half.size(), 0u);
    EXPECT_LT(half.size(), text.size());
    EXPECT_EQ(half, text.substr(0, half.size()));
    EXPECT_NE(log.find("ends before the end"), std::string::npos) << log;
}

TEST(Gunzip, StopsWhenTheResultWouldPassFourGigabytes) {
    std::string compressed = deflateText(millionBytes());
    ByteBuffer source(compressed.data(), compressed.size());
    ByteBuffer out("abc", 3);
    // Pretend to be nearly full without allocating gigabytes: the size must not wrap around.
    unsigned char* realData = out.data;
    // Leaves room for only 10 more bytes in a 32-bit size. gunzip() has to refuse before it writes
    // or reallocates, so size and pointer must both be unchanged afterwards.
    out.size = out.capacity = UINT32_MAX - 10;
    testing::internal::CaptureStdout();
    out.gunzip(source);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.size, UINT32_MAX - 10);
    EXPECT_EQ(out.data, realData);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("beyond 4 GB"), std::string::npos) << log;
    // Restores the true size before the buffer is read and destroyed.
    out.size = out.capacity = 3;
    EXPECT_EQ(textOf(out), "abc");
}

TEST(Gunzip, BadDataAppendsNothingOrOnlyTheGoodPart) {
    struct {
        const char* name;
        std::string data;
    } cases[] = {
        {"zlib wrapper", deflateText("not gzip", 15)},
        {"raw text", "hello, world"},
        {"empty", ""},
        {"header only", deflateText("abc").substr(0, 10)},
    };
    // The last case keeps 10 bytes, the length of a gzip header without optional fields, so no
    // compressed data follows it.
    for (const auto& c : cases) {
        std::string log;
        EXPECT_EQ(gunzipped(c.data, &log), "") << c.name;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.name << ": " << log;
    }

    // Damage is met partway through some chunk: the chunks before it are kept whole, that one is not.
    std::string text = millionBytes();
    std::string damaged = deflateText(text);
    for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 64; ++i) {
        damaged[i] = static_cast<char>(~damaged[i]);
    }
    std::string log;
    std::string kept = gunzipped(damaged, &log);
    EXPECT_LT(kept.size(), text.size());
    // A chunk is 0x50000 = 327680 bytes. Less than a million bytes can be kept, so the size is 0,
    // 327680, 655360 or 983040.
    EXPECT_EQ(kept.size() % 0x50000, 0u);
    // Compares the first chunk at most; the minimum also covers the case that nothing was kept.
    EXPECT_EQ(kept.substr(0, 0x50000), text.substr(0, std::min<size_t>(kept.size(), 0x50000)));
    EXPECT_NE(log.find("gunzip: damaged gzip data"), std::string::npos) << log;
}

} // namespace
