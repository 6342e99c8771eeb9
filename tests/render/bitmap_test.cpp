/*
 * Checks how a Bitmap is made from a file or from bytes in memory, and how a texture takes its
 * size from one. A file with a picture signature is decoded; other content is taken as raw pixels,
 * gunzipped if needed, and its side is worked out from the byte count and the requested format.
 * Files that give no usable pixels must leave an empty bitmap and a line on standard output, which
 * the tests capture around the constructor. Further tests cover packing to 16 bits per pixel and
 * the order of setBitmap and upload. Inputs are fixtures or a TempFile that lives as long as the
 * test needs it.
 */
#include "render/Bitmap.h"
#include "render/HeadlessRender.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using tarn::Bitmap;
using tarn::PixelFormat;

namespace {

// A relative path, so the tests must run from the folder that holds tests. File names are appended
// directly, hence the slash at the end.
const std::string kFixtures = "tests/fixtures/render/";

// Copies the pixel bytes into a vector, so that contents can be compared with == and printed when
// they differ.
std::vector<unsigned char> bytesOf(const Bitmap& bitmap) {
    return std::vector<unsigned char>(bitmap.pixels.data, bitmap.pixels.data + bitmap.pixels.size);
}

void expectEmpty(const Bitmap& bitmap) {
    EXPECT_EQ(bitmap.width, 0);
    EXPECT_EQ(bitmap.height, 0);
    EXPECT_EQ(bitmap.format, tarn::PIXEL_FORMAT_NONE);
    EXPECT_EQ(bitmap.pixels.size, 0u);
}

// A file of the test's own under the system's temporary folder, removed afterwards.
class TempFile {
public:
    // The name is made from the process id, a hash of the contents and the extension, so test
    // processes running side by side don't share files. Two objects alive at once in one process
    // need different bytes or extensions; otherwise they share one path, and the first to go
    // removes the other's file.
    explicit TempFile(const std::string& bytes, const std::string& extension = ".bin")
        : path((std::filesystem::temp_directory_path() /
                ("tarn-bitmap-" + std::to_string(::getpid()) + "-" +
                 std::to_string(std::hash<std::string>()(bytes)) + extension))
                   .string()) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before a test opens it.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;
};

TEST(PixelFormat, NamesAndSizes) {
    const struct {
        const char* name;
        PixelFormat format;
        unsigned bytes;
    } cases[] = {
        {"RGBA8888", tarn::PIXEL_FORMAT_RGBA8888, 4},
        {"RGB888", tarn::PIXEL_FORMAT_RGB888, 3},
        {"A8", tarn::PIXEL_FORMAT_A8, 1},
        {"RGBA4444", tarn::PIXEL_FORMAT_RGBA4444, 2},
        {"RGB565", tarn::PIXEL_FORMAT_RGB565, 2},
        {"RGBA5551", tarn::PIXEL_FORMAT_RGBA5551, 2},
        {"rgba8888", tarn::PIXEL_FORMAT_NONE, 0},
        {"", tarn::PIXEL_FORMAT_NONE, 0},
        {"RGBA8888 ", tarn::PIXEL_FORMAT_NONE, 0},
    };
    for (const auto& c : cases) {
        // Names must match exactly: lower case, a trailing space or an empty name gives
        // PIXEL_FORMAT_NONE, whose pixel size is 0.
        EXPECT_EQ(tarn::pixelFormatFromName(c.name), c.format) << c.name;
        EXPECT_EQ(tarn::bytesPerPixel(c.format), c.bytes) << c.name;
    }
    // An enum value can also come from a cast. This one must give size 0 too, so callers can take
    // 0 to mean that the pixel size is unknown.
    EXPECT_EQ(tarn::bytesPerPixel(static_cast<PixelFormat>(7)), 0u);
}

struct DecodeCase {
    const char* name;
    const char* file;
    // What the caller asks for, which may differ from the format below. A PNG asked for as RGB565
    // comes out as RGBA8888, and PIXEL_FORMAT_NONE leaves the choice to the channels in the file.
    PixelFormat requested;
    PixelFormat format;
    int width;
    int height;
    // Kept apart from the format because a grey picture with alpha has two bytes per pixel but is
    // reported as PIXEL_FORMAT_NONE, for which the library's function of this name gives 0.
    unsigned bytesPerPixel;
    std::vector<unsigned char> firstPixels; // the first bytes of the pixels
};

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, GivesTheFormatAndPixelsOfTheRequest) {
    const DecodeCase& c = GetParam();
    Bitmap bitmap(kFixtures + c.file, c.requested);
    EXPECT_EQ(bitmap.format, c.format);
    EXPECT_EQ(bitmap.width, c.width);
    EXPECT_EQ(bitmap.height, c.height);
    // An assertion, because the comparison below takes the first bytes of the pixels and must not
    // run past their end.
    ASSERT_EQ(bitmap.pixels.size, static_cast<uint32_t>(c.width * c.height) * c.bytesPerPixel);
    const std::vector<unsigned char> pixels = bytesOf(bitmap);
    EXPECT_EQ(std::vector<unsigned char>(pixels.begin(), pixels.begin() + c.firstPixels.size()),
              c.firstPixels);
}

// Packed pixels are 16-bit values with the low byte first. The first pixel, FF 80 00 FF, becomes
// 0xF80F in RGBA4444 and is stored as 0F F8. In RGBA5551 it is 31 << 11 | 16 << 6 | 0 << 1 | 1 =
// 0xFC01, stored as 01 FC. Its luminance is (77 * 255 + 150 * 128) / 256 = 151, rounded down. The
// gzip case is inflated first: its 64 by 64 pixels come from the size of the unpacked data.
INSTANTIATE_TEST_SUITE_P(
    Bitmap, DecodeTest,
    testing::Values(
        DecodeCase{"rgba",
                   "rgba_2x2.png",
                   tarn::PIXEL_FORMAT_RGBA8888,
                   tarn::PIXEL_FORMAT_RGBA8888,
                   2,
                   2,
                   4,
                   {0xFF, 0x80, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x80}},
        DecodeCase{"rgb_from_rgba",
                   "rgba_2x2.png",
                   tarn::PIXEL_FORMAT_RGB888,
                   tarn::PIXEL_FORMAT_RGB888,
                   2,
                   2,
                   3,
                   {0xFF, 0x80, 0x00, 0x00, 0xFF, 0x00}},
        // Luminance (77 r + 150 g + 29 b) / 256; the second pixel's alpha of 0x80 plays no part.
        DecodeCase{"a8_is_luminance",
                   "rgba_2x2.png",
                   tarn::PIXEL_FORMAT_A8,
                   tarn::PIXEL_FORMAT_A8,
                   2,
                   2,
                   1,
                   {151, 149, 28, 255}},
        DecodeCase{"rgba4444_packed",
                   "rgba_2x2.png",
                   tarn::PIXEL_FORMAT_RGBA4444,
                   tarn::PIXEL_FORMAT_RGBA4444,
                   2,
                   2,
                   2,
                   {0x0F, 0xF8, 0x08, 0x0F}},
        DecodeCase{"rgba5551_packed",
                   "rgba_2x2.png",
                   tarn::PIXEL_FORMAT_RGBA5551,
                   tarn::PIXEL_FORMAT_RGBA5551,
                   2,
                   2,
                   2,
                   {0x01, 0xFC, 0xC1, 0x07}},
        DecodeCase{"rgb565_stays_rgba8888",
                   "rgba_2x2.png",
                   tarn::PIXEL_FORMAT_RGB565,
                   tarn::PIXEL_FORMAT_RGBA8888,
                   2,
                   2,
                   4,
                   {0xFF, 0x80, 0x00, 0xFF}},
        DecodeCase{"own_channels_rgba",
                   "rgba_2x2.png",
                   tarn::PIXEL_FORMAT_NONE,
                   tarn::PIXEL_FORMAT_RGBA8888,
                   2,
                   2,
                   4,
                   {0xFF, 0x80, 0x00, 0xFF}},
        DecodeCase{"own_channels_rgb",
                   "rgb_3x2.png",
                   tarn::PIXEL_FORMAT_NONE,
                   tarn::PIXEL_FORMAT_RGB888,
                   3,
                   2,
                   3,
                   {255, 0, 0, 0, 255, 0}},
        DecodeCase{"own_channels_grey_alpha",
                   "grey_alpha_1x1.png",
                   tarn::PIXEL_FORMAT_NONE,
                   tarn::PIXEL_FORMAT_NONE,
                   1,
                   1,
                   2,
                   {0x40, 0xC0}},
        DecodeCase{"rgb_to_rgba_is_opaque",
                   "rgb_3x2.png",
                   tarn::PIXEL_FORMAT_RGBA8888,
                   tarn::PIXEL_FORMAT_RGBA8888,
                   3,
                   2,
                   4,
                   {255, 0, 0, 255, 0, 255, 0, 255}},
        DecodeCase{"raw_rgb565_stays_16_bit",
                   "data/raw/square565.bin",
                   tarn::PIXEL_FORMAT_RGB565,
                   tarn::PIXEL_FORMAT_RGB565,
                   2,
                   2,
                   2,
                   {0x1F, 0x00, 0xE0, 0x07, 0x00, 0xF8, 0xFF, 0xFF}},
        DecodeCase{
            "gzip_a8", "a8_64x64.gz", tarn::PIXEL_FORMAT_A8, tarn::PIXEL_FORMAT_A8, 64, 64, 1, {0, 1, 2, 3}}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(Bitmap, RawImageIsTheLargestSquareAndKeepsEveryByte) {
    TempFile file(std::string(1000, '\x07'));
    Bitmap bitmap(file.path, tarn::PIXEL_FORMAT_RGBA8888);
    EXPECT_EQ(bitmap.width, 15); // 250 pixels; the square root 15.8 truncated
    EXPECT_EQ(bitmap.height, 15);
    EXPECT_EQ(bitmap.format, tarn::PIXEL_FORMAT_RGBA8888);
    // The square covers 15 * 15 * 4 = 900 bytes. The other 100 stay in the buffer, so its size can
    // be larger than width and height suggest.
    EXPECT_EQ(bitmap.pixels.size, 1000u);
}

TEST(Bitmap, RawSideIsExactForPerfectSquares) {
    // 4096 x 4096 one-byte pixels: a floating-point square root must not round the side down.
    const std::vector<std::pair<uint32_t, int>> cases = {
        {1, 1}, {3, 1}, {4, 2}, {16777216, 4096}, {16777215, 4095}};
    for (const auto& [bytes, side] : cases) {
        TempFile file(std::string(bytes, '\x01'));
        Bitmap bitmap(file.path, tarn::PIXEL_FORMAT_A8);
        EXPECT_EQ(bitmap.width, side) << bytes;
    }
}

// Without a pixel size nothing tells how many pixels raw bytes hold; the bitmap is empty, with a line.
TEST(Bitmap, RawPixelsWithoutAFormatGiveAnEmptyBitmap) {
    const std::string gzipped = [] {
        std::ifstream in(kFixtures + "a8_64x64.gz", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    // Plain bytes and gzipped ones must end the same way, since unpacking does not tell the pixel
    // size either.
    for (const std::string& bytes : {std::string(64, '\x05'), gzipped}) {
        TempFile file(bytes);
        // The capture encloses the constructor alone, so the text checked below comes from nothing
        // else.
        testing::internal::CaptureStdout();
        Bitmap bitmap(file.path, tarn::PIXEL_FORMAT_NONE);
        const std::string output = testing::internal::GetCapturedStdout();
        expectEmpty(bitmap);
        EXPECT_NE(output.find("need a known pixel format"), std::string::npos) << output;
        EXPECT_NE(output.find(file.path), std::string::npos) << output;
    }
}

// A file named as a picture whose bytes carry no picture signature is still read as raw pixels, as
// any file without one is, but not without a word: shown, it would be stripes.
TEST(Bitmap, PictureNameWithoutPictureSignatureIsLogged) {
    const std::string gzipped = [] {
        std::ifstream in(kFixtures + "a8_64x64.gz", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    const struct {
        std::string bytes;
        const char* extension;
        // Upper or lower case makes no difference, and only the last extension counts: .PNG is
        // logged, .png.raw is not.
        bool logged;
        // The side expected at one byte per pixel: 64 raw bytes give 8. The gzipped file gives 64
        // even under a .png name, so it is still unpacked there.
        int side;
    } cases[] = {
        {std::string(64, '\x05'), ".png", true, 8},  {std::string(64, '\x06'), ".PNG", true, 8},
        {std::string(64, '\x07'), ".jpeg", true, 8}, {gzipped, ".png", true, 64},
        {std::string(64, '\x08'), ".bin", false, 8}, {std::string(64, '\x09'), ".png.raw", false, 8},
    };
    for (const auto& c : cases) {
        TempFile file(c.bytes, c.extension);
        SCOPED_TRACE(file.path);
        testing::internal::CaptureStdout();
        Bitmap bitmap(file.path, tarn::PIXEL_FORMAT_A8);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(bitmap.width, c.side);
        if (c.logged) {
            // The whole output is compared, so a second line or different wording fails as well.
            EXPECT_EQ(log,
                      "Bitmap: " + file.path +
                          " is named as a PNG or JPEG picture but has no picture signature; its bytes are "
                          "read as raw pixels\n");
        } else {
            EXPECT_EQ(log, "");
        }
    }
}

TEST(Bitmap, UnreadableFilesGiveEmptyBitmaps) {
    TempFile emptyFile("");
    // The eight signature bytes mark the file as a PNG, so it goes to the decoder and fails there
    // instead of being read as raw pixels.
    TempFile brokenPng(std::string("\x89PNG\r\n\x1a\n", 8) + "not really a picture");
    // Just the opening bytes of a JPEG, enough to be recognised but with no picture behind them.
    TempFile brokenJpeg(std::string("\xFF\xD8\xFF", 3));
    testing::internal::CaptureStdout();
    Bitmap missing("tests/fixtures/render/nothing_here.png", tarn::PIXEL_FORMAT_RGBA8888);
    const std::string output = testing::internal::GetCapturedStdout();
    expectEmpty(missing);
    EXPECT_NE(output.find("File not found: tests/fixtures/render/nothing_here.png"), std::string::npos)
        << output;
    // Each of the others is there but is no picture: one line names the file and what is wrong.
    const std::pair<std::string, std::string> damaged[] = {{emptyFile.path, " is empty"},
                                                           {brokenPng.path, " cannot be decoded ("},
                                                           {brokenJpeg.path, " cannot be decoded ("}};
    for (const auto& [path, problem] : damaged) {
        testing::internal::CaptureStdout();
        Bitmap bitmap(path, tarn::PIXEL_FORMAT_RGBA8888);
        const std::string log = testing::internal::GetCapturedStdout();
        expectEmpty(bitmap);
        // rfind with position 0 tries only the very start, so this asks whether the log begins
        // with the text. What follows the opening bracket is left unchecked.
        EXPECT_EQ(log.rfind("Bitmap: " + path + problem, 0), 0u) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    }
}

TEST(Bitmap, DecodesJpeg) {
    // An 8 x 8 red JPEG, written by stb's own encoder.
    std::vector<unsigned char> red(8 * 8 * 3);
    for (size_t i = 0; i < red.size(); i += 3) {
        red[i] = 255;
    }
    std::string jpeg;
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                       static_cast<size_t>(size));
        },
        &jpeg, 8, 8, 3, red.data(), 100);
    TempFile file(jpeg);
    Bitmap bitmap(file.path, tarn::PIXEL_FORMAT_RGBA8888);
    ASSERT_EQ(bitmap.width, 8);
    ASSERT_EQ(bitmap.height, 8);
    ASSERT_EQ(bitmap.format, tarn::PIXEL_FORMAT_RGBA8888);
    // JPEG is lossy, so even a plain red picture is checked against bounds and not exact values.
    // Alpha is exact, because JPEG has none and it is filled in as opaque.
    EXPECT_GT(bitmap.pixels.data[0], 240);
    EXPECT_LT(bitmap.pixels.data[1], 16);
    EXPECT_LT(bitmap.pixels.data[2], 16);
    EXPECT_EQ(bitmap.pixels.data[3], 255);
}

TEST(Bitmap, ConversionOnlyPacksRGBA8888) {
    const unsigned char pixel[] = {0xFF, 0x80, 0x00, 0xFF};
    Bitmap rgba(tarn::ByteBuffer(pixel, 4), 1, 1, tarn::PIXEL_FORMAT_RGBA8888);
    ASSERT_TRUE(rgba.convertToRGBA5551());
    EXPECT_EQ(rgba.format, tarn::PIXEL_FORMAT_RGBA5551);
    EXPECT_EQ(bytesOf(rgba), (std::vector<unsigned char>{0x01, 0xFC}));
    // The first conversion changed the format, so this one is refused. Packing 16-bit pixels again
    // would read them as if they had four bytes each.
    EXPECT_FALSE(rgba.convertToRGBA4444()); // already packed

    Bitmap rgb(tarn::ByteBuffer(pixel, 3), 1, 1, tarn::PIXEL_FORMAT_RGB888);
    // A refusal must leave both format and bytes as they were, which the next two lines check.
    EXPECT_FALSE(rgb.convertToRGBA4444());
    EXPECT_EQ(rgb.format, tarn::PIXEL_FORMAT_RGB888);
    EXPECT_EQ(bytesOf(rgb), (std::vector<unsigned char>{0xFF, 0x80, 0x00}));

    // A bitmap whose size claims more pixels than it holds is not read past its end.
    Bitmap truncated(tarn::ByteBuffer(pixel, 4), 2, 2, tarn::PIXEL_FORMAT_RGBA8888);
    // Captured just to keep the message out of the test output; its text is not checked.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(truncated.convertToRGBA4444());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(truncated.format, tarn::PIXEL_FORMAT_RGBA8888);
}

// Packing works in place on the pixels: every pixel of a larger bitmap, the last as the first, packs
// as it does on its own, and the bytes past the pixels are let go.
TEST(Bitmap, PackingInPlaceKeepsEveryPixel) {
    const int side = 3;
    const size_t pixelBytes = side * side * 4;
    // Nine pixels of four bytes and five spare bytes behind them. After packing, 18 bytes must
    // remain: the spare ones neither stay nor get packed.
    std::vector<unsigned char> bytes(pixelBytes + 5);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // 37 is odd, so the values modulo 256 do not repeat within these 41 bytes, and a pixel
        // read from the wrong place shows up as a difference.
        bytes[i] = static_cast<unsigned char>(i * 37 + 11);
    }
    const struct {
        const char* name;
        // A pointer to the member function lets both conversions run through the same checks.
        bool (Bitmap::*convert)();
        PixelFormat format;
    } cases[] = {{"RGBA4444", &Bitmap::convertToRGBA4444, tarn::PIXEL_FORMAT_RGBA4444},
                 {"RGBA5551", &Bitmap::convertToRGBA5551, tarn::PIXEL_FORMAT_RGBA5551}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bitmap(tarn::ByteBuffer(bytes.data(), bytes.size()), side, side, tarn::PIXEL_FORMAT_RGBA8888);
        ASSERT_TRUE((bitmap.*c.convert)());
        EXPECT_EQ(bitmap.format, c.format);
        ASSERT_EQ(bitmap.pixels.size, pixelBytes / 2);
        for (size_t i = 0; i < pixelBytes / 4; ++i) {
            // Each pixel packed in a bitmap of its own is the reference. Pixel i comes from bytes
            // 4i to 4i + 3 and must land in bytes 2i and 2i + 1 of the large bitmap.
            Bitmap alone(tarn::ByteBuffer(bytes.data() + i * 4, 4), 1, 1, tarn::PIXEL_FORMAT_RGBA8888);
            ASSERT_TRUE((alone.*c.convert)());
            EXPECT_EQ(std::vector<unsigned char>(bitmap.pixels.data + i * 2, bitmap.pixels.data + i * 2 + 2),
                      bytesOf(alone))
                << "pixel " << i;
        }
    }
}

TEST(Texture, SizeIsTheBitmapsAndUploadRecordsIt) {
    tarn::HeadlessTexture texture;
    EXPECT_EQ(texture.getSize(), glm::vec2(0.0f));
    texture.upload(); // nothing to upload yet
    EXPECT_FALSE(texture.isUploaded());
    texture.setBitmap(std::make_shared<Bitmap>(kFixtures + "rgb_3x2.png", tarn::PIXEL_FORMAT_RGB888));
    // getSize follows the bitmap as soon as it is set, while the texture's own width and height
    // stay 0 until upload records them.
    EXPECT_EQ(texture.getSize(), glm::vec2(3.0f, 2.0f));
    EXPECT_EQ(texture.width, 0u);
    texture.upload();
    EXPECT_TRUE(texture.isUploaded());
    EXPECT_EQ(texture.width, 3u);
    EXPECT_EQ(texture.height, 2u);
    ASSERT_TRUE(texture.bitmap);
    // 3 * 2 pixels of three bytes make 18, with no padding between rows.
    EXPECT_EQ(texture.bitmap->pixels.size, 18u); // kept after upload
}

} // namespace
