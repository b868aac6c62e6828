// Picture files for the import: formats known by their first bytes, the
// decode of files other programs wrote (ImageMagick's, in the fuzz corpus:
// 16x8, left half red, right half blue, in every format the import reads;
// split-v3.bmp is its 565 BMP under GIMP's 56-byte header), and the bounds
// on the decoder's work, on files made to reach them. Beside the corpus
// pictures lie files of formats the import must never decode (a 16-bit PGM
// header, a cut Radiance picture, a Softimage PIC header); small whole
// pictures of such formats, which the full stb_image decodes, are made
// here.
#include "convert/PictureFile.h"
#include "convert/PictureRewrite.h"
#include "tests/RequireTool.h"
#include "tests/TestPictures.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>

using namespace std::string_literals;

namespace {

namespace tp = testpictures;
using tp::Bytes;

Bytes corpusFile(const std::string& name) {
  std::ifstream in(std::string(TILVOX_TEST_SOURCE_DIR) + "/tests/fuzz/corpus/importpicture/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

bool near(uint32_t px, int r, int g, int b, int tolerance) {
  return std::abs(int(px & 255) - r) <= tolerance && std::abs(int(px >> 8 & 255) - g) <= tolerance &&
         std::abs(int(px >> 16 & 255) - b) <= tolerance && (px >> 24) == 255;
}

TEST(PictureFile, DecodesEveryFormatAnotherProgramWrote) {
  const struct {
    const char* file;
    int tolerance;  // JPEG is lossy
  } cases[] = {{"split.png", 0},  {"palette.png", 0}, {"deep-interlaced.png", 0}, {"split.jpg", 40},
               {"progressive.jpg", 40}, {"split.bmp", 0}, {"split.gif", 0}, {"split.tga", 0},
               {"rle.tga", 0},    {"split.psd", 0},   {"split8.psd", 0}, {"split16-rle.psd", 0},
               {"split-indexed.psd", 0}, {"split-indexed16.psd", 0}, {"split-rle8.bmp", 0},
               {"split-os2.bmp", 0},      {"split-v3.bmp", 0}};
  for (const auto& c : cases) {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    EXPECT_EQ(DecodePicture(corpusFile(c.file), px, w, h), "") << c.file;
    ASSERT_EQ(std::make_tuple(w, h, px.size()), std::make_tuple(16, 8, size_t{128})) << c.file;
    for (int y : {0, 3, 7}) {
      EXPECT_TRUE(near(px[y * 16 + 2], 255, 0, 0, c.tolerance)) << c.file << " row " << y;
      EXPECT_TRUE(near(px[y * 16 + 13], 0, 0, 255, c.tolerance)) << c.file << " row " << y;
    }
  }
}

// An indexed PSD of alpha (2 x 1, plain planes) shows its palette's
// colours as they are, not as if taken out of a white matte.
TEST(PictureFile, IndexedPsdOfAlphaShowsItsPaletteColours) {
  Bytes psd = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 8, 0, 2, 0, 0, 3, 0};
  Bytes palette(768, 0);
  palette[1] = 200, palette[256 + 1] = 100, palette[512 + 1] = 50, palette[2] = 10, palette[256 + 2] = 20;
  psd.insert(psd.end(), palette.begin(), palette.end());
  psd.insert(psd.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 128, 255});  // sections, raw, indices, alpha
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_EQ(DecodePicture(psd, px, w, h), "");
  EXPECT_EQ(px, (std::vector<uint32_t>{0x80326400 | 200, 0xFF001400 | 10}));
}

// Every file another program wrote decodes (above); here the edges of the
// signatures and of a plausible TGA header. Whatever is none of the six
// formats, the program's decoder has no loader for either, even for the
// formats the full stb_image reads by content (or crashes or hangs on).
TEST(PictureFile, FormatsAreKnownByTheirFirstBytesAndNoOtherIsDecoded) {
  const auto tgaWith = [](size_t offset, uint8_t value) {
    Bytes tga = corpusFile("split.tga");
    tga[offset] = value;
    return tga;
  };
  // The corpus's Softimage PIC header with one uncompressed RGBA packet.
  Bytes softimagePic = corpusFile("header.pic");
  tp::append(softimagePic, {255, 0, 0, 255, 0, 0, 255, 255});
  const struct {
    const char* what;
    Bytes bytes;
    PictureFormat format;
  } cases[] = {
      {"split.bmp", corpusFile("split.bmp"), PictureFormat::Bmp},
      {"GIF87a", bytes("GIF87a"), PictureFormat::Gif},
      {"split.psd", corpusFile("split.psd"), PictureFormat::Psd},
      {"rle.tga", corpusFile("rle.tga"), PictureFormat::Tga},
      {"colour-mapped TGA", {0, 1, 1, 0, 0, 2, 0, 24, 0, 0, 0, 0, 2, 0, 1, 0, 8, 0}, PictureFormat::Tga},
      {"GIF86a", bytes("GIF86a"), PictureFormat::None},
      {"TGA with colour-map type 2", tgaWith(1, 2), PictureFormat::None},
      {"TGA of image type 4", tgaWith(2, 4), PictureFormat::None},
      {"TGA of width 0", tgaWith(12, 0), PictureFormat::None},
      {"TGA of 12 bits a pixel", tgaWith(16, 12), PictureFormat::None},
      {"TGA header cut", Bytes(17, 0), PictureFormat::None},
      {"16-bit PGM header", corpusFile("pgm16-header.pgm"), PictureFormat::None},
      {"cut Radiance", corpusFile("cut-rle.hdr"), PictureFormat::None},
      // Small whole pictures of 2 x 1 pixels.
      {"PPM", bytes("P6\n2 1\n255\n\xFF\0\0\0\0\xFF"s), PictureFormat::None},
      {"16-bit PGM", bytes("P5\n2 1\n65535\n\xFF\xFF\0\0"s), PictureFormat::None},
      {"Radiance", bytes("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n\x80\0\0\x81\0\0\x80\x81"s),
       PictureFormat::None},
      {"Softimage PIC", softimagePic, PictureFormat::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DetectPictureFormat(c.bytes), c.format) << c.what;
    if (c.format != PictureFormat::None) continue;
    int w = 0, h = 0, n = 0;
    const int size = static_cast<int>(c.bytes.size());
    EXPECT_EQ(stbi_info_from_memory(c.bytes.data(), size, &w, &h, &n), 0) << c.what;
    stbi_uc* px = stbi_load_from_memory(c.bytes.data(), size, &w, &h, &n, 4);
    EXPECT_EQ(px, nullptr) << c.what;
    stbi_image_free(px);
    EXPECT_STREQ(stbi_failure_reason(), "unknown image type") << c.what;
  }
}

// A file at or past a bound of the decoder's work: the problem the header
// check finds (or none), and whether the file is also decoded (for the
// accepted ones, those that decode at once).
struct Bound {
  const char* what;
  Bytes bytes;
  std::string problem;
  bool decode;
};

void expectBounds(const std::vector<Bound>& cases) {
  for (const auto& c : cases) {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    EXPECT_EQ(c.decode ? DecodePicture(c.bytes, px, w, h) : PictureHeaderProblem(c.bytes), c.problem) << c.what;
    EXPECT_EQ(px.empty(), !c.decode || !c.problem.empty()) << c.what;
  }
}

// A progressive JPEG of side x side: `dcScans` scans of the DC values of
// all components, then `acScans` of the AC values of the first, each
// scan after the first behind `gap` (bytes the decoder passes over).
Bytes progressive(int side, const std::vector<uint8_t>& sampling, int dcScans, int acScans, const Bytes& gap = {}) {
  const Bytes dc = sampling.size() == 1 ? tp::jpegScan({1}, 0, 0) : tp::jpegScan({1, 2, 3}, 0, 0);
  std::vector<Bytes> scans;
  for (int i = 0; i < dcScans + acScans; ++i) {
    scans.push_back(i > 0 ? gap : Bytes{});
    tp::append(scans.back(), i < dcScans ? dc : tp::jpegScan({1}, 1, 63));
  }
  return tp::jpegFile(tp::jpegFrame(true, side, side, sampling), scans);
}

// The decoder would decode every scan over the whole picture, however
// short the file; the scans the walk counts (through fill bytes and data)
// are bounded before any is decoded, the blocks they cover are not (the
// decoder's process bounds their time). Cases that are accepted and cheap
// are decoded too.
TEST(PictureFile, JpegScansAreBoundedBeforeDecoding) {
  const int maxScans = static_cast<int>(kJpegMaxScans);
  const Bytes gap = {0, 0, 0xFF, 0xFF};  // zero data bits, then fill bytes before the marker
  expectBounds({
      {"ImageMagick's progressive JPEG of 10 scans", corpusFile("progressive.jpg"), "", true},
      {"all scans allowed", progressive(16, {0x11}, 1, maxScans - 1), "", true},
      {"one scan more", progressive(16, {0x11}, 1, maxScans), "too many scans (101; at most 100)", true},
      {"all scans, behind data and fill bytes", progressive(16, {0x11}, 1, maxScans - 1, gap), "", true},
      {"one more, behind data and fill bytes", progressive(16, {0x11}, 1, maxScans, gap),
       "too many scans (101; at most 100)", true},
      // 2048 x 2048 grey: 65536 blocks a scan, 32 scans fill the budget.
      {"all blocks allowed", progressive(2048, {0x11}, 1, 31), "", false},
      {"one scan of blocks more", progressive(2048, {0x11}, 1, 32), "", false},
      // 4096 x 4096 in 4:2:0: 6 blocks in each of 65536 MCUs; in 4:4:4, 3
      // in each of 262144.
      {"5 scans of 4:2:0", progressive(4096, {0x22, 0x11, 0x11}, 5, 0), "", false},
      {"6 scans of 4:2:0", progressive(4096, {0x22, 0x11, 0x11}, 6, 0), "", false},
      {"3 scans of 4:4:4", progressive(4096, {0x11, 0x11, 0x11}, 3, 0), "", false},
      {"one scan of 4:4:4 at the pixel limit", progressive(8192, {0x11, 0x11, 0x11}, 1, 0), "", false},
      {"10 scans of 4:4:4 at the pixel limit", progressive(8192, {0x11, 0x11, 0x11}, 10, 0), "", false},
  });
}

// A GIF of w x h whose LZW data stands for `pixels`: the longest strings
// the table holds (entry e, after a clear and a literal, stands for e - 4
// pixels), the last one cut to what is left.
Bytes gif(int w, int h, int64_t pixels, const Bytes& extensions = {}) {
  tp::LzwWriter z;
  z.clear();
  z.code(0);
  while (z.pixels < pixels) {
    const int64_t left = pixels - z.pixels;
    z.code(z.next - 4 <= left ? z.next : left > 1 ? static_cast<int>(left) + 4 : 0);
  }
  return z.gif(w, h, extensions);
}

// The PNG of a picture of w x h whose image data is `data`.
Bytes png(int w, int h, int depth, int colour, bool interlaced, const Bytes& data) {
  tp::Deflater zlib;
  zlib.feed(data);
  return tp::pngFile(w, h, depth, colour, interlaced, zlib.finish());
}

// The decoder follows every GIF code to the end of its string and inflates
// all of a PNG's data, whatever the picture needs; both are bounded by the
// picture's size, however many samples it has.
TEST(PictureFile, ImageDataIsBoundedByThePicture) {
  // A graphic control block of 5 bytes: the decoder reads the next block
  // right after it, with no end of sub-blocks.
  const Bytes oddControl = {0x21, 0xF9, 5, 0, 0, 0, 0, 0, 0x21, 0xFE, 3, 'a', 'b', 'c', 0};
  const auto header = [](int w, int h, int depth, int colour) { return png(w, h, depth, colour, false, {}); };
  expectBounds({
      {"GIF of 64 pixels on 8 x 8", gif(8, 8, 64), "", true},
      {"GIF of 65 pixels on 8 x 8", gif(8, 8, 65), "too much image data (65 pixels for 8 x 8)", true},
      {"GIF of 4096 pixels on 1 x 1", gif(1, 1, 4096), "too much image data (4096 pixels for 1 x 1)", true},
      {"behind odd extensions, 64 pixels", gif(8, 8, 64, oddControl), "", true},
      {"behind odd extensions, 65 pixels", gif(8, 8, 65, oddControl), "too much image data (65 pixels for 8 x 8)", true},
      {"PNG of 1 x 1 inflating to 1 MiB", png(1, 1, 8, 0, false, Bytes(1 << 20, 0)),
       "too much image data (131072 bytes; at most 79002 for 1 x 1)", true},
      {"PNG of 1 x 1", png(1, 1, 8, 0, false, Bytes(2, 0)), "", true},
      // Its passes' extra filter bytes make the data longer than the rows
      // of a plain picture, which the decoder makes room for at first.
      {"interlaced 16-bit RGBA PNG", png(33, 5100, 16, 6, true, Bytes(tp::adam7Bytes(33, 5100, 8), 0)), "", true},
      {"8-bit RGB of 32 megapixels", header(8192, 4096, 8, 2), "", false},
      {"8-bit RGB, one row more", header(8192, 4097, 8, 2), "", false},
      {"8-bit RGB at the pixel limit", header(8192, 8192, 8, 2), "", false},
      {"16-bit RGBA of 12 megapixels", header(4096, 3072, 16, 6), "", false},
      {"16-bit RGBA, one row more", header(4096, 3073, 16, 6), "", false},
      {"16-bit RGBA at the pixel limit", header(8192, 8192, 16, 6), "", false},
      {"palette of 64 megapixels", header(8192, 8192, 8, 3), "", false},
  });
}

// A 24-bit BMP of w x h (a negative h: stored top-down) of the pixels
// `rgba` (4 bytes each), rows padded to 4 bytes; without them, its header.
Bytes bmp(int w, int h, const uint8_t* rgba = nullptr) {
  const size_t rowBytes = (size_t(w) * 3 + 3) / 4 * 4;
  // The file's size, 0, the pixels' offset; the header's size, w, h, 1 plane and 24 bits, no compression.
  const int64_t fields[] = {54 + int64_t(rowBytes) * std::abs(h), 0, 54, 40, w, h, 0x180001, 0, 0, 0, 0, 0, 0};
  Bytes b = {'B', 'M'};
  for (const int64_t v : fields)
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> 8 * i));
  for (int row = 0; rgba && row < std::abs(h); ++row) {
    const uint8_t* line = rgba + size_t(h < 0 ? row : h - 1 - row) * size_t(w) * 4;
    for (int x = 0; x < w; ++x) b.insert(b.end(), {line[4 * x + 2], line[4 * x + 1], line[4 * x]});  // B, G, R
    b.resize(b.size() + rowBytes - size_t(w) * 3, 0);
  }
  return b;
}

// The JPEG of a 16 x 16 grey picture, then `segments`.
Bytes jpeg(bool progressive, const std::vector<Bytes>& segments) {
  return tp::jpegFile(tp::jpegFrame(progressive, 16, 16, {0x11}), segments);
}

// A DHT segment of `count` tables of class and id `table`, empty or of
// one code of 1 bit for the value 0 (as tp::kQuickTables).
Bytes dhtTables(uint8_t table, int count, bool oneCode = false) {
  Bytes one(17, 0), dht;
  one[0] = table, one[1] = oneCode;
  if (oneCode) one.push_back(0);
  for (int i = 0; i < count; ++i) tp::append(dht, one);
  return tp::jpegSegment(0xC4, dht);
}

// `b` with the bytes at the given offsets replaced.
Bytes patched(Bytes b, std::initializer_list<std::pair<size_t, uint8_t>> replaced) {
  for (const auto& [at, value] : replaced) b.at(at) = value;
  return b;
}

// Every refusal says what is over which bound: sizes as magnitudes (a
// top-down BMP declares a negative height), no pixels, the JPEG tables
// (each counted, and each a scan uses defined before it: a baseline scan
// uses both Huffman tables of its components, a progressive DC scan the
// DC table on its first pass only, an AC scan the AC table), and a
// Huffman table of more codes than it holds. The kinds of JPEG and PSD the
// decoder does not read are named; a JPEG that defines no Huffman table
// before its first scan, as a motion-JPEG frame, is read with the
// standard's tables.
TEST(PictureFile, RefusalsSayWhatIsOverWhichBound) {
  Bytes zeroWideGif = gif(8, 8, 0);
  zeroWideGif[6] = 0;
  Bytes zeroHighPsd = corpusFile("split.psd");
  std::fill(zeroHighPsd.begin() + 14, zeroHighPsd.begin() + 18, 0);  // the height
  const auto codes = [](uint8_t nineBits) {  // 255 codes of 8 bits and `nineBits` of 9
    Bytes t(17 + 255 + nineBits, 1);
    std::fill_n(t.begin(), 17, 0);
    t[0] = 0x11, t[8] = 255, t[9] = nineBits;
    return jpeg(false, {tp::jpegSegment(0xC4, t)});
  };
  const Bytes scan = tp::jpegScan({1}), dc = tp::jpegScan({1}, 0, 0), ac = tp::jpegScan({1}, 1, 63);
  Bytes quant1 = jpeg(false, {scan});
  quant1[2 + 4 + 65 + 12] = 1;  // after SOI and DQT: marker, length, precision, size, count, id, sampling
  const auto tables = [](int ss, int se, int ah, uint8_t t) { return tp::jpegScan({1}, ss, se, ah, 0, t); };
  const Bytes defineDc1 = dhtTables(0x01, 1, true), defineAc1 = dhtTables(0x11, 1, true);
  const std::string tooLarge = "the picture is larger than 64 megapixels (23170 x 23170)";
  const std::string undefinedDc = "scan 1 uses an undefined DC Huffman table 1";
  const std::string undefinedAc = "scan 3 uses an undefined AC Huffman table 1";
  const std::string arithmetic = "arithmetic-coded JPEG files are not supported";
  const std::string lossless = "lossless JPEG files are not supported";
  const std::string twelveBits = "12-bit JPEG files are not supported (8-bit are)";
  const char* modes = " PSD files are not supported (RGB, greyscale and indexed are)";
  // After SOI and DQT: the frame's marker at 72, its precision at 75, its end at 84.
  const auto framed = [&](uint8_t marker, uint8_t precision) {
    return patched(jpeg(false, {scan}), {{72, marker}, {75, precision}});
  };
  const auto noTables = [](bool progressive) {  // no Huffman table
    const Bytes b = tp::jpegFrame(progressive, 16, 16, {0x11});
    return Bytes(b.begin(), b.begin() + 84);
  };
  // ImageMagick's 8-bit RGBA PSD: its version at 5, depth at 23, colour mode
  // at 25, the merged picture's compression at 667 (behind three sections).
  const Bytes psd = corpusFile("split8.psd");
  const std::string transparencyMissing = "the indexed PSD's transparency is missing from the file";
  const auto shortOfAByte = [](const char* name) {
    Bytes b = corpusFile(name);
    b.pop_back();
    return b;
  };
  expectBounds({
      {"23170 x 23170 PNG", png(23170, 23170, 8, 0, false, {}), tooLarge, false},
      {"BMP of 23170 x -23170", bmp(23170, -23170), tooLarge, false},
      {"BMP of 8192 x -8192", bmp(8192, -8192), "", false},
      {"BMP of 8 x 0", bmp(8, 0), "the picture has no pixels (8 x 0)", true},
      {"GIF of 0 x 8", zeroWideGif, "the picture has no pixels (0 x 8)", true},
      {"PSD of 16 x 0", zeroHighPsd, "the picture has no pixels (16 x 0)", true},
      {"PSD of sides of 32 bits",
       patched(psd, {{14, 255}, {15, 255}, {16, 255}, {17, 0xEF}, {18, 255}, {19, 255}, {20, 255}, {21, 0xF7}}),
       "the picture is larger than 64 megapixels (4294967287 x 4294967279)", false},
      {"300 codes", codes(45), "bad DHT header (300 codes; at most 256)", true},
      {"256 codes", codes(1), "", false},
      {"257 codes", codes(2), "bad DHT header (257 codes; at most 256)", false},
      {"1000 Huffman tables", jpeg(false, {dhtTables(0x11, 998), scan}), "", true},
      {"1001 tables", jpeg(false, {dhtTables(0x11, 999), scan}), "too many Huffman tables (1001; at most 1000)", true},
      {"baseline scan of DC table 1", jpeg(false, {tables(0, 63, 0, 0x10)}), undefinedDc, true},
      {"baseline of AC 1", jpeg(false, {tables(0, 63, 0, 0x01)}), "scan 1 uses an undefined AC Huffman table 1", true},
      {"baseline, tables 1 after", jpeg(false, {tables(0, 63, 0, 0x11), defineDc1, defineAc1}), undefinedDc, true},
      {"baseline, tables 1 before", jpeg(false, {defineDc1, defineAc1, tables(0, 63, 0, 0x11)}), "", true},
      {"quantisation table 1", quant1, "scan 1 uses an undefined quantization table 1", true},
      {"progressive DC scan of DC table 1", jpeg(true, {tables(0, 0, 0, 0x10)}), undefinedDc, true},
      {"progressive DC scan of AC table 1", jpeg(true, {tables(0, 0, 0, 0x01)}), "", true},
      {"progressive DC refinement of DC table 1", jpeg(true, {dc, tables(0, 0, 1, 0x10)}), "", true},
      {"progressive AC scan of DC table 1", jpeg(true, {dc, tables(1, 63, 0, 0x10)}), "", true},
      {"progressive AC scan of AC table 1", jpeg(true, {dc, ac, tables(1, 63, 0, 0x01)}), undefinedAc, true},
      {"AC refinement of AC table 1", jpeg(true, {dc, ac, tables(1, 63, 1, 0x01)}), undefinedAc, true},
      {"arithmetic-coded", framed(0xC9, 8), arithmetic, true},
      {"arithmetic-coded progressive", framed(0xCA, 8), arithmetic, true},
      {"arithmetic-coded differential", framed(0xCD, 8), arithmetic, true},
      {"lossless", framed(0xC3, 8), lossless, true},
      {"lossless differential", framed(0xC7, 16), lossless, true},
      {"lossless arithmetic-coded", framed(0xCB, 8), lossless, true},
      {"lossless arithmetic-coded differential", framed(0xCF, 8), lossless, true},
      {"hierarchical", framed(0xC5, 8), "hierarchical JPEG files are not supported", true},
      {"12-bit baseline", framed(0xC0, 12), twelveBits, true},
      {"12-bit extended", framed(0xC1, 12), twelveBits, true},
      {"12-bit progressive", framed(0xC2, 12), twelveBits, true},
      {"extended 8-bit", framed(0xC1, 8), "", true},
      {"no Huffman tables", tp::jpegFile(noTables(false), {scan}), "", true},
      {"no Huffman tables, progressive", tp::jpegFile(noTables(true), {dc}), "", true},
      {"no Huffman tables, DC table 2", tp::jpegFile(noTables(false), {tables(0, 63, 0, 0x20)}),
       "scan 1 uses an undefined DC Huffman table 2", true},
      {"bitmap PSD", patched(psd, {{23, 1}, {25, 0}}), "bitmap"s + modes, true},
      {"CMYK PSD", patched(psd, {{23, 8}, {25, 4}}), "CMYK"s + modes, true},
      {"multichannel PSD", patched(psd, {{23, 8}, {25, 7}}), "multichannel"s + modes, true},
      {"duotone PSD", patched(psd, {{23, 8}, {25, 8}}), "duotone"s + modes, true},
      {"Lab PSD", patched(psd, {{23, 8}, {25, 9}}), "Lab"s + modes, true},
      {"PSD of colour mode 5", patched(psd, {{23, 8}, {25, 5}}), "PSD files of color mode 5 are not supported", true},
      {"32-bit RGB PSD", patched(psd, {{23, 32}, {25, 3}}), "32-bit RGB PSD files are not supported", true},
      {"16-bit indexed PSD", patched(psd, {{23, 16}, {25, 2}}), "16-bit indexed PSD files are not supported", true},
      {"1-bit greyscale PSD", patched(psd, {{23, 1}, {25, 1}}), "1-bit greyscale PSD files are not supported", true},
      {"PSB", patched(psd, {{5, 2}}), "PSB (large document) files are not supported", true},
      {"PSD of ZIP data", patched(psd, {{667, 2}}), "PSD files of ZIP-compressed data are not supported", true},
      {"PSD a byte short", shortOfAByte("split8.psd"), "the PSD's merged picture is incomplete", true},
      {"coded PSD a byte short", shortOfAByte("split16-rle.psd"), "the PSD's merged picture is incomplete", true},
      {"indexed PSD, transparency in no layer", corpusFile("split-indexed-alpha.psd"), transparencyMissing, true},
      {"BMP of JPEG data", patched(bmp(8, 8), {{30, 4}}), "BMP files of JPEG or PNG data are not supported", true},
      {"BMP of PNG data", patched(bmp(8, 8), {{30, 5}}), "BMP files of JPEG or PNG data are not supported", true},
  });
}

// A PSD of w x h: the header, the colour-mode data `palette`, no image
// resources, the layer section `layers`, the merged picture's compression
// and its data.
Bytes psdFile(int channels, uint32_t w, uint32_t h, int depth, int mode, const Bytes& data, int compression = 0,
              const Bytes& palette = {}, const Bytes& layers = {}) {
  Bytes b = {'8', 'B', 'P', 'S'};
  tp::put16(b, 1, 0, 0, 0, channels), tp::put32(b, h, w), tp::put16(b, depth, mode), tp::put32(b, palette.size());
  tp::append(b, palette), tp::put32(b, 0, layers.size()), tp::append(b, layers), tp::put16(b, compression);
  return tp::join({b, data});
}

uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return a << 24 | b << 16 | g << 8 | r; }
// Entry i of the palette of tp::paletteBmp.
uint32_t bmpColour(uint32_t i) { return rgba(16 * i, 255 - 16 * i, 37 * i); }

// Two rows of RLE codes for a picture `width` wide whose runs go past the
// row's end (a run of width + 2 pixels of colour 3; an absolute run of
// width + 3 of colours 5, 6, ...), and the uncompressed rows they give:
// pixels past the end dropped, the rows padded with zeros to 4 bytes.
std::pair<Bytes, Bytes> runsPastTheRowEnd(int bits, int width) {
  const auto pack = [bits](Bytes& to, int i, int index) {
    if (i * bits % 8 == 0) to.push_back(0);
    to.back() = uint8_t(to.back() | index << (8 - bits - i * bits % 8));
  };
  Bytes runs = {uint8_t(width + 2), uint8_t(bits == 8 ? 3 : 0x33), 0, 0, 0, uint8_t(width + 3)}, absolute, rows;
  for (int i = 0; i < width + 3; ++i) pack(absolute, i, (5 + i) % 16);
  absolute.resize((absolute.size() + 1) & ~size_t{1}, 0);
  tp::append(runs, tp::join({absolute, {0, 1}}));
  const size_t stride = (size_t(width) * size_t(bits) + 31) / 32 * 4;
  for (int row = 0; row < 2; ++row) {
    Bytes line;
    for (int i = 0; i < width; ++i) pack(line, i, row == 0 ? 3 : (5 + i) % 16);
    line.resize(stride, 0);
    tp::append(rows, line);
  }
  return {runs, rows};
}

// Files made to be what the rewrites must not trust, and what each must
// give: a refusal, the picture, or (for RLE BMPs) exactly the uncompressed
// file the decoder then reads. Sizes and offsets past the file, runs past a
// row's end at widths whose padding differs, PackBits' no-op 128, coded
// rows cut short, indices past the palette (a BMP's refused, as its
// decoder would show memory it never filled; a PSD's palette is 0 past the
// colour-mode data), 16-bit samples rounded to 8 bits, and the width of an
// indexed PSD's samples from its header and layer, not from its length.
TEST(PictureFile, MalformedFilesForTheRewrites) {
  const std::string pastPalette = "the BMP's pixels use colours its palette does not hold";
  Bytes palette(768);  // entry i: red i, green 255 - i, blue 2 i
  for (int i = 0; i < 256; ++i) palette[i] = uint8_t(i), palette[256 + i] = uint8_t(255 - i), palette[512 + i] = uint8_t(2 * i);
  const std::vector<uint32_t> indices12 = {rgba(1, 254, 2), rgba(2, 253, 4)};
  // A layer section of one layer, `width` x 1, of one channel: the index, of 6 bytes.
  const auto indexLayer = [](uint8_t width) {
    return Bytes{0, 0, 0, 26, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, width, 0, 1, 0, 0, 0, 0, 0, 6};
  };
  struct Malformed {
    std::string what;
    Bytes file;
    std::string problem;
    std::vector<uint32_t> pixels = {};
    Bytes rewritten = {};
    bool byHeader = false;  // refused by the header check alone, before any rewrite
  };
  std::vector<Malformed> cases = {
      {"RLE8 BMP of its pixels at 1 GiB, 122 bytes", patched(tp::rleBmp(4, 4, 8, {4, 1, 0, 1}), {{13, 0x40}}), "bad BMP"},
      {"RLE8 BMP of 23170 x -23170", tp::rleBmp(23170, -23170, 8, {0, 1}),
       "the picture is larger than 64 megapixels (23170 x 23170)", {}, {}, true},
      {"8-bit BMP, index 16 of 16 colours", tp::paletteBmp(4, 1, 8, 0, {0, 15, 16, 0}), pastPalette},
      {"RLE8 BMP, index 16 of 16 colours", tp::rleBmp(4, 1, 8, {4, 16, 0, 1}), pastPalette},
      {"RLE4 BMP, index 2 of 2 colours", tp::paletteBmp(4, 1, 4, 2, {4, 0x12, 0, 1}, 2), pastPalette},
      {"1-bit BMP, index 1 of 1 colour", tp::paletteBmp(9, 1, 1, 0, {0, 0x80, 0, 0}, 1), pastPalette},
      {"1-bit BMP of 1 colour, row padding set", tp::paletteBmp(9, 1, 1, 0, {0, 0x7F, 255, 255}, 1), "",
       std::vector<uint32_t>(9, bmpColour(0))},
      {"8-bit BMP, row padding past its colours", tp::paletteBmp(3, 2, 8, 0, {1, 2, 3, 99, 4, 5, 6, 99}), "",
       {bmpColour(4), bmpColour(5), bmpColour(6), bmpColour(1), bmpColour(2), bmpColour(3)}},
      {"BMP of its pixels inside the headers", patched(tp::paletteBmp(4, 1, 8, 0, {0, 0, 0, 0}), {{10, 50}}), pastPalette},
      {"OS/2 BMP, index 1 of 1 colour", patched(corpusFile("split-os2.bmp"), {{10, 29}}), pastPalette},
      {"PSD of no channels", psdFile(0, 250, 262400, 8, 3, {}), "the PSD has no channels"},
      {"PSD row of PackBits 128", psdFile(1, 4, 1, 8, 1, {0, 6, 0x80, 3, 10, 20, 30, 40}, 1), "",
       {rgba(10, 10, 10), rgba(20, 20, 20), rgba(30, 30, 30), rgba(40, 40, 40)}},
      {"PSD coded row cut short", psdFile(1, 2, 2, 8, 1, {0, 3, 0, 2, 1, 1, 2, 0, 9}, 1), "",
       {rgba(1, 1, 1), rgba(2, 2, 2), rgba(9, 9, 9), rgba(0, 0, 0)}},
      {"16-bit RGB PSD", psdFile(3, 2, 1, 16, 3, {0x12, 0xFF, 0xFF, 0, 0, 0xFF, 0x40, 0xF0, 0xFF, 0xFF, 0, 0}), "",
       {rgba(19, 1, 255), rgba(254, 65, 0)}},
      {"16-bit RGBA PSD",
       psdFile(4, 2, 1, 16, 3, {0x12, 0xFF, 255, 255, 0xFF, 0, 255, 255, 0, 0xFF, 255, 255, 255, 255, 0x12, 0xFF}), "",
       {rgba(19, 254, 1), rgba(255, 255, 255, 19)}},
      {"indexed PSD, w x h bytes after it", psdFile(1, 2, 1, 8, 2, {1, 2, 7, 7}, 0, palette), "", indices12},
      {"indexed PSD, its layer's indices of two bytes", psdFile(1, 2, 1, 8, 2, {0, 1, 0, 2}, 0, palette, indexLayer(2)),
       "", indices12},
      {"indexed PSD, a smaller layer's indices of one byte", psdFile(1, 2, 1, 8, 2, {1, 2}, 0, palette, indexLayer(4)),
       "", indices12},
      {"indexed PSD, its layer's of two bytes, its own of one",
       psdFile(1, 2, 1, 8, 2, {1, 2}, 0, palette, indexLayer(2)), "the PSD's merged picture is incomplete"},
      {"indexed PSD, two-byte indices behind PackBits 128", psdFile(1, 2, 1, 8, 2, {0, 6, 0x80, 3, 0, 1, 0, 2}, 1, palette),
       "", indices12},
      {"indexed PSD, indices past its colour-mode data", psdFile(1, 2, 1, 8, 2, {1, 7}, 0, {10, 20, 30, 40, 50, 60}), "",
       {rgba(20, 0, 0), rgba(0, 0, 0)}},
  };
  for (const int width : {1, 3, 13, 17})
    for (const int bits : {8, 4}) {
      const auto [runs, rows] = runsPastTheRowEnd(bits, width);
      cases.push_back({"RLE" + std::to_string(bits) + " BMP " + std::to_string(width) + " wide, runs past the row",
                       tp::rleBmp(width, 2, bits, runs), "", {}, tp::paletteBmp(width, 2, bits, 0, rows)});
    }
  for (const auto& c : cases) {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    EXPECT_EQ(c.byHeader ? PictureHeaderProblem(c.file) : DecodePicture(c.file, px, w, h), c.problem) << c.what;
    if (c.rewritten.empty()) {
      EXPECT_EQ(px, c.pixels) << c.what;  // none when refused
      continue;
    }
    Bytes rewritten;
    EXPECT_EQ(RewritePictureForDecoder(c.file, rewritten), "") << c.what;
    EXPECT_EQ(rewritten, c.rewritten) << c.what;
  }
}

// Files for and from the other tools, and the decode of a file.
void writeFile(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
Bytes readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}
std::string decoded(const Bytes& file, std::vector<uint32_t>& px) {
  int w = 0, h = 0;
  return DecodePicture(file, px, w, h);
}

// The largest difference of a sample of `px` from the picture at `path` as
// ImageMagick reads it (INT_MAX: not read, or of another size).
int worstAgainstImageMagick(const std::string& path, const std::vector<uint32_t>& px) {
  if (std::system(("convert " + path + " -depth 8 rgba:" + path + ".rgba").c_str()) != 0) return INT_MAX;
  const Bytes reference = readFile(path + ".rgba");
  int worst = reference.size() == px.size() * 4 ? 0 : INT_MAX;
  for (size_t i = 0; worst < INT_MAX && i < reference.size(); ++i)
    worst = std::max(worst, std::abs(int(px[i / 4] >> (8 * (i % 4)) & 255) - reference[i]));
  return worst;
}

// RLE BMPs of every escape (ImageMagick writes only RLE8, and no delta)
// read as ImageMagick reads them, skipped pixels included. (One ended before
// its last row ImageMagick reads as damaged, of undefined pixels.)
TEST(PictureFile, RleBmpsDecodeAsImageMagickReadsThem) {
  TILVOX_REQUIRE_TOOL(requiretool::answers("convert -version"), "ImageMagick");
  const struct {
    const char* name;
    int bits;
    Bytes runs;
  } cases[] = {
      {"rle8", 8, {3, 1, 0, 5, 2, 3, 4, 5, 6, 0, 5, 7, 0, 0,  // run, absolute run of 5 and its pad, run
                   0, 3, 8, 9, 10, 0, 0, 2, 4, 1, 6, 11, 0, 0,  // absolute of 3, delta 4 across and 1 down, run
                   2, 12, 0, 0, 20, 13, 0, 0, 4, 14, 9, 15, 0, 1}},  // line ended early, run past the end
      {"rle4", 4, {3, 0x12, 0, 5, 0x34, 0x56, 0x70, 0, 5, 0x89, 0, 0,  // run of two colours, absolute of 5 nibbles
                   0, 3, 0xAB, 0xC0, 0, 2, 4, 1, 6, 0xDE, 0, 0,       // absolute of 3, delta, run
                   2, 0xF1, 0, 0, 20, 0x23, 0, 0, 4, 0x45, 9, 0x67, 0, 1}},
  };
  for (const auto& c : cases) {
    const Bytes file = tp::rleBmp(13, 6, c.bits, c.runs);
    const std::string path = ::testing::TempDir() + "tilvox_" + c.name + ".bmp";
    writeFile(path, file);
    std::vector<uint32_t> px;
    ASSERT_EQ(decoded(file, px), "") << c.name;
    EXPECT_EQ(worstAgainstImageMagick(path, px), 0) << c.name;
  }
}

// Kinds the decoder does not read, as cjpeg and ImageMagick write them, are
// refused in words that name them. A motion-JPEG frame (cjpeg's file, of the
// standard Huffman tables, without them) reads as the file with them and as
// ImageMagick reads it.
TEST(PictureFile, FilesOtherToolsWriteAreReadOrRefusedInWords) {
  TILVOX_REQUIRE_TOOL(requiretool::answers("convert -version"), "ImageMagick");
  TILVOX_REQUIRE_TOOL(requiretool::answers("cjpeg -version"), "cjpeg");
  const std::string dir = ::testing::TempDir() + "tilvox_tools_", source = dir + "source.ppm";
  const std::string make = "convert -size 67x45 gradient:red-blue -attenuate 0.3 +noise Uniform -depth 8 ";
  ASSERT_EQ(std::system((make + source).c_str()), 0);
  const std::string modes = " PSD files are not supported (RGB, greyscale and indexed are)";
  const std::string transparencyMissing = "the indexed PSD's transparency is missing from the file";
  const std::pair<std::string, std::string> refused[] = {  // command writing `file`, refusal
      {"cjpeg -arithmetic " + source + " >", "arithmetic-coded JPEG files are not supported"},
      {"cjpeg -arithmetic -progressive " + source + " >", "arithmetic-coded JPEG files are not supported"},
      {"convert " + source + " -colorspace CMYK", "CMYK" + modes},
      // ImageMagick writes a palette picture of transparency as an indexed
      // PSD of two channels whose transparency is in no section.
      {"convert " + source + " -alpha set -channel A -fx i/w +channel -colors 30", transparencyMissing},
      {"convert " + source + " -alpha set -channel A -fx i/w +channel -colors 30 " + dir + "a.gif && convert " +
           dir + "a.gif",
       transparencyMissing},
  };
  for (const auto& [command, refusal] : refused) {
    const std::string file = dir + "refused.psd";
    ASSERT_EQ(std::system((command + " " + file).c_str()), 0) << command;
    std::vector<uint32_t> px;
    EXPECT_EQ(decoded(readFile(file), px), refusal) << command;
  }

  ASSERT_EQ(std::system(("cjpeg " + source + " >" + dir + "tables.jpg").c_str()), 0);
  const Bytes withTables = readFile(dir + "tables.jpg");
  Bytes frame;  // the same file without its DHT segments
  for (size_t i = 0; i < withTables.size();) {
    const bool dht = withTables[i] == 0xFF && withTables.at(i + 1) == 0xC4;
    if (!dht) frame.push_back(withTables[i]);
    i += dht ? 2 + size_t(withTables[i + 2] << 8 | withTables[i + 3]) : 1;
  }
  ASSERT_LT(frame.size() + 400, withTables.size());  // four tables of 416 bytes with their headers
  writeFile(dir + "frame.jpg", frame);
  std::vector<uint32_t> expected, px;
  ASSERT_EQ(decoded(withTables, expected), "");
  ASSERT_EQ(decoded(frame, px), "");
  EXPECT_EQ(px, expected);
  EXPECT_LE(worstAgainstImageMagick(dir + "frame.jpg", px), 2);  // another decoder's transform and upsampling
}

// ImageMagick's BMP of bit fields under its 124-byte header as GIMP writes
// the picture without colour space information: the 56-byte header, whose
// last 16 bytes are the red, green, blue and alpha masks (an alpha mask of
// 0 without `alpha`: GIMP's X8R8G8B8), the pixels right after it.
Bytes gimpV3Bmp(const Bytes& b, bool alpha) {
  constexpr size_t kV3End = 14 + 56;
  const size_t offset = size_t(b.at(10) | b.at(11) << 8);
  Bytes out = tp::join({Bytes(b.begin(), b.begin() + kV3End), Bytes(b.begin() + long(offset), b.end())});
  const auto le32 = [&out](size_t at, size_t v) {
    for (size_t i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> 8 * i);
  };
  le32(2, out.size()), le32(10, kV3End), le32(14, 56);
  if (!alpha) le32(kV3End - 4, 0);
  return out;
}

// Pictures as a common encoder (ImageMagick, with libjpeg and libpng)
// writes them at the sampling, depth and interlacing that cost the decoder
// the most: all are read, and read as ImageMagick itself reads them (a
// JPEG within the rounding of another decoder's transform and
// upsampling, a PSD of the alpha taken out of its matte too; ImageMagick
// cuts 16-bit samples to 8 by rounding, the decoder by dropping the low
// byte). ImageMagick writes BMPs bottom-up: a top-down one is made here. Its
// BMP2 is the OS/2 layout of a 12-byte header and 3-byte palette entries;
// GIMP's BMPs of bit fields under the 56-byte header are its own ones cut
// to that header. ImageMagick reads a set alpha bit of 1-bit alpha as 128,
// not as the opaque pixel it wrote: there its 128 counts as 255.
TEST(PictureFile, PicturesImageMagickWritesDecodeAsItReadsThem) {
  TILVOX_REQUIRE_TOOL(requiretool::answers("convert -version"), "ImageMagick");
  constexpr int kSide = 513;  // odd: JPEG blocks cut at the edges, BMP rows padded
  const std::string dir = ::testing::TempDir(), source = dir + "tilvox_source.rgba";
  const auto save = [](const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  };
  // A smooth picture with noise, of some alpha.
  Bytes rgba;
  uint32_t seed = 1;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
      const int noise = static_cast<int>(seed & 31);
      rgba.insert(rgba.end(), {uint8_t(x * 200 / kSide + noise), uint8_t(y * 200 / kSide + noise),
                               uint8_t((x + y) * 100 / kSide + noise), uint8_t(160 + (x ^ y) % 96)});
    }
  save(source, rgba);
  // The bytes that make a file what its row says: a PSD's depth and colour
  // mode (1 grey, 2 indexed, 3 RGB; `rle16` is any 16-bit RGB) and a BMP's
  // compression (1: RLE8).
  using Holds = std::vector<std::pair<size_t, int>>;
  const Holds rle16 = {{23, 16}, {25, 3}}, grey8 = {{23, 8}, {25, 1}}, grey16 = {{23, 16}, {25, 1}}, rle8 = {{30, 1}};
  const char* layers = "\\( +clone -flop \\) -compress RLE ";  // a second picture: a layered PSD
  // ImageMagick misreads a greyscale composite's alpha and cannot read an
  // indexed PSD: these are written from a PNG (`via`: the options of that
  // step), whose own decode is the reference.
  enum Header { AsWritten, Gimp, GimpX888 };
  const struct {
    const char* file;
    const char* options;  // null: made here
    int tolerance;
    Holds holds = {};
    const char* via = nullptr;
    Header header = AsWritten;
    bool oneBitAlpha = false;
  } cases[] = {
      {"progressive444.jpg", "-alpha off -quality 95 -interlace JPEG -sampling-factor 1x1 ", 2},
      {"progressive420.jpg", "-alpha off -quality 90 -interlace JPEG -sampling-factor 2x2 ", 2},
      {"baseline422.jpg", "-alpha off -quality 85 -sampling-factor 2x1 ", 2},
      {"rgb16.png", "-alpha off -depth 16 PNG48:", 1},
      {"rgba16-interlaced.png", "-depth 16 -interlace PNG PNG64:", 1},
      {"rgb8-interlaced.png", "-alpha off -interlace PNG PNG24:", 0},
      {"rgba.psd", "", 2},  // taken out of its white matte, rounded otherwise
      // 16-bit samples in coded rows (ImageMagick codes them only where
      // shorter unless told) and plain; greyscale and indexed pictures.
      {"rgb16-rle.psd", "-alpha off -depth 16 -compress RLE ", 0, rle16},
      {"rgba16-layered.psd", "\\( +clone -flop \\) -depth 16 -compress RLE ", 1, rle16},
      {"grey8.psd", "-alpha off -colorspace Gray -depth 8 ", 0, grey8},
      {"grey16.psd", "-alpha off -colorspace Gray -depth 16 -compress RLE ", 1, grey16},
      {"grey-layered.psd", "-alpha off -colorspace Gray \\( +clone -flop \\) -depth 8 ", 0, grey8},
      {"grey16-layered.psd", "-alpha off -colorspace Gray \\( +clone -flop \\) -depth 16 -compress RLE ", 1, grey16},
      {"rgba16-raw.psd", "-depth 16 -compress None ", 1, rle16},
      {"grey-alpha16.psd", "-colorspace Gray -depth 16 ", 1, grey16, "-compress RLE "},
      {"grey-alpha-layered.psd", "-colorspace Gray -depth 8 ", 0, grey8, layers},
      {"indexed.psd", "-alpha off -colors 200 ", 0, {{23, 8}, {25, 2}}, ""},
      // Of a picture of 16-bit depth, ImageMagick writes the indices in two
      // bytes (its palette's 8 bits rounded).
      {"indexed16.psd", "-alpha off -colors 200 -depth 16 ", 1, {{23, 8}, {25, 2}}, "-type Palette "},
      {"rgba.tga", "-compress RLE ", 0},
      {"top-down.bmp", nullptr, 0},  // made here
      {"rle8.bmp", "-alpha off -colors 200 -compress RLE BMP3:", 0, rle8},
      {"rle8-v5.bmp", "-alpha off -colors 256 ", 0, rle8},  // ImageMagick's default for a palette
      {"os2-8.bmp", "-alpha off -colors 256 -type Palette BMP2:", 0, {{14, 12}, {24, 8}}},
      {"os2-4.bmp", "-alpha off -colors 16 -type Palette BMP2:", 0, {{14, 12}, {24, 4}}},
      {"os2-1.bmp", "-alpha off -colors 2 -type Palette BMP2:", 0, {{14, 12}, {24, 1}}},
      {"v3-565.bmp", "-alpha off -define bmp:subtype=RGB565 ", 0, {{14, 56}, {30, 3}, {28, 16}, {55, 0xF8}}, nullptr, Gimp},
      {"v3-555.bmp", "-alpha off -define bmp:subtype=RGB555 ", 0, {{14, 56}, {30, 3}, {28, 16}, {55, 0x7C}}, nullptr, Gimp},
      {"v3-5551.bmp", "-define bmp:subtype=ARGB1555 ", 0, {{14, 56}, {30, 3}, {28, 16}, {67, 0x80}}, nullptr, Gimp, true},
      {"v3-8888.bmp", "", 0, {{14, 56}, {30, 3}, {28, 32}, {69, 0xFF}}, nullptr, Gimp},
      {"v3-x888.bmp", "", 0, {{14, 56}, {30, 3}, {28, 32}, {69, 0}}, nullptr, GimpX888},
  };
  for (const auto& [name, options, tolerance, holds, via, header, oneBitAlpha] : cases) {
    const std::string file = dir + "tilvox_" + name;
    const std::string made = via ? file + ".png" : file;
    if (!options) save(file, bmp(kSide, -kSide, rgba.data()));
    else ASSERT_EQ(std::system(("convert -size 513x513 -depth 8 rgba:" + source + " " + options + made).c_str()), 0)
        << name;
    if (via) {
      ASSERT_EQ(std::system(("convert " + made + " " + via + file).c_str()), 0) << name;
    }
    if (header != AsWritten) save(file, gimpV3Bmp(readFile(file), header == Gimp));
    // A PSD holds its layers after the composite picture, the one decoded;
    // ImageMagick keeps the rows of a TGA in the file's order unless told
    // to turn them as the header says.
    ASSERT_EQ(std::system(("convert '" + made + "[0]' -auto-orient -depth 8 rgba:" + file + ".rgba").c_str()), 0)
        << name;
    std::ifstream f(file, std::ios::binary), r(file + ".rgba", std::ios::binary);
    const Bytes bytes(std::istreambuf_iterator<char>(f), {});
    Bytes reference(std::istreambuf_iterator<char>(r), {});
    for (size_t i = 3; oneBitAlpha && i < reference.size(); i += 4) reference[i] = reference[i] ? 255 : 0;
    for (const auto& [at, value] : holds) ASSERT_EQ(bytes.at(at), value) << name << " byte " << at;
    // A PSD told to code its rows does (compression behind three sections).
    if ((std::string(options ? options : "") + (via ? via : "")).find("-compress RLE") != std::string::npos &&
        std::string(name).find(".psd") != std::string::npos) {
      size_t p = 26;
      for (int section = 0; section < 3; ++section)
        p += 4 + size_t(bytes.at(p) << 24 | bytes.at(p + 1) << 16 | bytes.at(p + 2) << 8 | bytes.at(p + 3));
      EXPECT_EQ(bytes.at(p) << 8 | bytes.at(p + 1), 1) << name;
    }
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    ASSERT_EQ(DecodePicture(bytes, px, w, h), "") << name;
    ASSERT_EQ(std::make_tuple(w, h, reference.size()), std::make_tuple(kSide, kSide, px.size() * 4)) << name;
    int worst = 0;
    for (size_t i = 0; i < reference.size(); ++i)
      worst = std::max(worst, std::abs(int(px[i / 4] >> (8 * (i % 4)) & 255) - reference[i]));
    EXPECT_LE(worst, tolerance) << name;
  }
}

}  // namespace
