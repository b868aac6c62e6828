// The picture-format table, picture loading, and the PRG, Koala and Doodle
// files read and written from the document.
#include "core/FileFormats.h"

#include "core/Ascii.h"

#include <algorithm>
#include <cstring>

namespace FileFormats {

namespace {

// Terminator chunk that pads each format row to its fixed number of slots; every loop over a row's
// chunks stops at the first one, so entries after it are never read.
constexpr Chunk kEnd{End, 0, 0};

// Ties the Koala file size to the layout saveKoala writes: load address, bitmap, two screen-sized
// blocks (screen and colour RAM) and one background byte, the same offsets as the Koala row.
static_assert(kKoalaFileSize == kPrgAddressSize + kBitmapSize + 2 * kScreenCells + 1);
// Ties the Doodle file size to saveDoodle's order: load address, the whole video-matrix block,
// then the bitmap, matching the Doodle row's screen at 0 and bitmap at 1024.
static_assert(kDoodleFileSize == kPrgAddressSize + kDoodleScreenBlock + kBitmapSize);

}  // namespace

// Chunk offsets count from the first byte after the load address.
// clang-format off
const std::array<Format, kFormatCount> formats = {{
    {"Koala Image", "koa;rpm;gig", "Multicolor bitmap\nKoala painter\n160x200 pixels\nAlso loads Run Paint and Gigapaint images", kModeMultiBitmap, kKindChunk, 0, {{{Bitmap, 0, 8000}, {Screen, 8000, 1000}, {ColorRam, 9000, 1000}, {Background, 10000, 1}, kEnd, kEnd, kEnd}}},
    {"Hires-Bitmap", "hir;hbm;gih;fgs;mon;gcd;ish", "High resolution bitmap\n320x200 pixels\n2 colors", kModeHires, kKindChunk, 0, {{{Bitmap, 0, 8000}, kEnd, kEnd, kEnd, kEnd, kEnd, kEnd}}},
    {"Interpaint image", "iph;art", "High resolution bitmap\n320x200 pixels\nCan also load Art Studio images", kModeHires, kKindChunk, 0, {{{Bitmap, 0, 8000}, {Screen, 8000, 1000}, kEnd, kEnd, kEnd, kEnd, kEnd}}},
    {"RAW 8 bit", "raw", "High resolution bitmap\n320x200 pixels\nOne pixel per 8 bits", kModeHires, kKindRaw, 8, {{kEnd, kEnd, kEnd, kEnd, kEnd, kEnd, kEnd}}},
    {"RAW 4 bit", "raw", "High resolution bitmap\n320x200 pixels\nOne pixel per 4 bits", kModeHires, kKindRaw, 4, {{kEnd, kEnd, kEnd, kEnd, kEnd, kEnd, kEnd}}},
    {"RAW 2 bit", "raw", "High resolution bitmap\n320x200 pixels\nOne pixel per 2 bits", kModeHires, kKindRaw, 2, {{kEnd, kEnd, kEnd, kEnd, kEnd, kEnd, kEnd}}},
    {"RAW 1 bit", "raw", "High resolution bitmap\n320x200 pixels\nOne pixel per bit", kModeHires, kKindRaw, 1, {{kEnd, kEnd, kEnd, kEnd, kEnd, kEnd, kEnd}}},
    {"Hi-Eddi", "hed", "High resolution bitmap\n320x200 pixels", kModeHires, kKindChunk, 0, {{{Bitmap, 0, 8000}, {Screen, 8192, 1000}, kEnd, kEnd, kEnd, kEnd, kEnd}}},
    {"Doodle", "dd", "High resolution bitmap\n320x200 pixels", kModeHires, kKindChunk, 0, {{{Bitmap, 1024, 8000}, {Screen, 0, 1000}, kEnd, kEnd, kEnd, kEnd, kEnd}}},
    {"Multicolor", "mbm", "Low resolution bitmap\n160x200 pixels", kModeMultiBitmap, kKindChunk, 0, {{{Bitmap, 0, 8000}, kEnd, kEnd, kEnd, kEnd, kEnd, kEnd}}},
    {"Paint Magick", "pmg", "Low resolution bitmap\n160x200 pixels", kModeMultiBitmap, kKindChunk, 0, {{{Bitmap, 114, 8000}, {Screen, 8306, 1000}, {ColorFill, 8117, 1}, {Background, 8114, 1}, {Border, 8118, 1}, kEnd, kEnd}}},
    {"Picasso 64", "p64", "Low resolution bitmap\n160x200 pixels\nBG color not verified to work", kModeMultiBitmap, kKindChunk, 0, {{{Bitmap, 2048, 8000}, {Screen, 1024, 1000}, {ColorRam, 0, 1000}, {Background, 2047, 1}, kEnd, kEnd, kEnd}}},
    {"Rainbow Painter", "rp", "Low resolution bitmap\n160x200 pixels\nBG color not verified to work", kModeMultiBitmap, kKindChunk, 0, {{{Bitmap, 1024, 8000}, {Screen, 0, 1000}, {ColorRam, 9216, 1000}, {Background, 9215, 1}, kEnd, kEnd, kEnd}}},
    {"Advanced Art Studio", "ocp", "Low resolution bitmap\n160x200 pixels", kModeMultiBitmap, kKindChunk, 0, {{{Bitmap, 0, 8000}, {Screen, 8000, 1000}, {ColorRam, 9016, 1000}, {Background, 9001, 1}, kEnd, kEnd, kEnd}}},
    {"Saracen Paint", "sar", "Low resolution bitmap\n160x200 pixels\nPossible load error !!!", kModeMultiBitmap, kKindChunk, 0, {{{Bitmap, 1024, 8000}, {Screen, 0, 1000}, {ColorRam, 9216, 1000}, {Background, 1008, 1}, kEnd, kEnd, kEnd}}},
    {"Blazing Paddles", "pi", "Low resolution bitmap\n160x200 pixels", kModeMultiBitmap, kKindChunk, 0, {{{Bitmap, 0, 8000}, {Screen, 8192, 1000}, {ColorRam, 9216, 1000}, {Background, 8064, 1}, kEnd, kEnd, kEnd}}},
    {"Micro Illustrator", "mil", "Low resolution bitmap\n160x200 pixels\nUncompressed format", kModeMultiBitmap, kKindChunk, 0, {{{Bitmap, 2020, 8000}, {Screen, 20, 1000}, {ColorRam, 1020, 1000}, kEnd, kEnd, kEnd, kEnd}}},
    {"CDU-Paint", "cdu", "Low resolution bitmap\n160x200 pixels\nNot tested!!!", kModeMultiBitmap, kKindChunk, 0, {{{Bitmap, 273, 8000}, {Screen, 8273, 1000}, {ColorRam, 9273, 1000}, {Background, 10273, 1}, kEnd, kEnd, kEnd}}},
    {"Artist 64", "a64", "Low resolution bitmap\n160x200 pixels", kModeMultiBitmap, kKindChunk, 0, {{{Bitmap, 0, 8000}, {Screen, 8192, 1000}, {ColorRam, 9216, 1000}, {Background, 10239, 1}, kEnd, kEnd, kEnd}}},
    {"Vidcom 64", "vid;dol", "Low resolution bitmap\n160x200 pixels\nAlso loads Dolphin Ed images", kModeMultiBitmap, kKindChunk, 0, {{{Bitmap, 2048, 8000}, {Screen, 1024, 1000}, {ColorRam, 0, 1000}, {Background, 2024, 1}, kEnd, kEnd, kEnd}}},
    {"Image System", "ism", "Low resolution bitmap\n160x200 pixels\nMulticolor", kModeMultiBitmap, kKindChunk, 0, {{{Bitmap, 1024, 8000}, {Screen, 9216, 1000}, {ColorRam, 0, 1000}, {Background, 9215, 1}, kEnd, kEnd, kEnd}}},
    // Face Painter files are 10004 bytes: bitmap, screen, colour, then the
    // border and background bytes at $6710 and $6711.
    {"Face Printer", "fpt", "Low resolution bitmap\n160x200 pixels", kModeMultiBitmap, kKindChunk, 0, {{{Bitmap, 0, 8000}, {Screen, 8000, 1000}, {ColorRam, 9000, 1000}, {Background, 10001, 1}, kEnd, kEnd, kEnd}}},
    {"Drazpaint", "drp", "Low resolution bitmap\n160x200 pixels\nUncompressed format", kModeMultiBitmap, kKindChunk, 0, {{{Bitmap, 2048, 8000}, {Screen, 1024, 1000}, {ColorRam, 0, 1000}, {Background, 10048, 1}, kEnd, kEnd, kEnd}}},
    {"Cheese", "che", "Low resolution bitmap\n160x200 pixels", kModeMultiBitmap, kKindChunk, 0, {{{Bitmap, 0, 8000}, {Screen, 16896, 1000}, {ColorRam, 18432, 1000}, kEnd, kEnd, kEnd, kEnd}}},
    // Interpaint multicolour files are 10003 bytes, their background the
    // last byte at $6710; a byte after it, where a file has one, wins.
    {"Create with garfield", "cwg;ipt", "Low resolution bitmap\n160x200 pixels\nAlso loads Interpaint Multicolour images", kModeMultiBitmap, kKindChunk, 0, {{{Bitmap, 0, 8000}, {Screen, 8000, 1000}, {ColorRam, 9000, 1000}, {Background, 10000, 1}, {Background, 10001, 1}, kEnd, kEnd}}},
    {"Hires Laze", "hil", "High resolution bitmap\n320x200 pixels\nInterlaced\nNot tested!!!", kModeHires, kKindChunk, 0, {{{BitmapBank0, 0, 8000}, {ScreenBank0, 8000, 1000}, {BitmapBank1, 16384, 8000}, {ScreenBank1, 24576, 1000}, kEnd, kEnd, kEnd}}},
    {"Hires Interlace", "hlf", "High resolution bitmap\n320x200 pixels\nInterlaced\nNot tested!!!", kModeHires, kKindChunk, 0, {{{BitmapBank0, 0, 8000}, {ScreenBank0, 8000, 1000}, {BitmapBank1, 16384, 8000}, {ScreenBank1, 9216, 1000}, kEnd, kEnd, kEnd}}},
    {"Drazlace", "drl", "320/160x200 pixels\nInterlaced\nUncompressed format\nNot tested!!!", kModeMultiBitmap, kKindChunk, 0, {{{BitmapBank0, 2048, 8000}, {ScreenBank0, 1024, 1000}, {BitmapBank1, 10240, 8000}, {ColorRam, 0, 1000}, {Background, 10048, 1}, kEnd, kEnd}}},
    {"Truepaint", "mci", "320x200 pixels (?)\nInterlaced\nMulticolor\nNot tested!!!", kModeMultiBitmap, kKindChunk, 0, {{{BitmapBank0, 1024, 8000}, {ScreenBank0, 0, 1000}, {BitmapBank1, 9216, 8000}, {ScreenBank1, 17408, 1000}, {ColorRam, 18432, 1000}, {Background, 1000, 1}, kEnd}}},
}};
// clang-format on

namespace {

// Every public lookup goes through this check, so an out-of-range index yields an empty string, an
// empty list, false or 0 rather than reading past the table.
bool validIndex(int index) { return index >= 0 && index < kFormatCount; }

// Packed files that some programs write beside the plain layout their row
// describes begin, after the load address, with the packer's signature.
// Their bytes would land as noise, so such files are refused.
struct PackedSignature {
  // Position in `formats` of the row the signature belongs to; it is compared with the index
  // passed to load.
  int row;
  const char* text;
};
// Counting rows from 0, Koala is 0 and Drazlace is 27; this must change if rows are inserted or
// reordered above it.
constexpr int kRowDrazlace = 27;
constexpr PackedSignature kPackedSignatures[] = {{kRowDrazlace, "DRAZLACE! 1.0"}};

// The signature is compared byte for byte right after the load address, without its terminating
// NUL; a file too short to hold the address and the whole signature is never treated as packed.
bool isPacked(int index, const std::vector<uint8_t>& data) {
  for (const PackedSignature& p : kPackedSignatures) {
    const size_t n = std::strlen(p.text);
    if (p.row == index && data.size() >= kPrgAddressSize + n &&
        std::equal(p.text, p.text + n, data.begin() + kPrgAddressSize))
      return true;
  }
  return false;
}


// Copies up to `count` bytes to `addr`, never past the end of the 64 KB image.
void copyClipped(Machine& m, uint32_t addr, const uint8_t* src, int count) {
  // After this guard `n` is at least 1 and stops at the end of RAM; for example addr = kRamSize -
  // 10 with count 8000 copies only 10 bytes.
  if (addr >= static_cast<uint32_t>(kRamSize) || count <= 0) return;
  const int n = std::min(count, kRamSize - static_cast<int>(addr));
  std::copy_n(src, n, m.ram.begin() + addr);
}

// Packed pixels, first pixel of a byte in its top bits, rows of 320 pixels
// top to bottom; any non-zero pixel sets its bitmap bit.
void loadRaw(Machine& m, int bits, const std::vector<uint8_t>& data) {
  // Pixels per byte and the mask of one pixel: 8 bits gives 1 and 0xFF, 4 bits gives 2 and 0xF, 1
  // bit gives 8 and 0x1.
  const int perByte = 8 / bits;
  const unsigned mask = (1u << bits) - 1u;
  const uint32_t base = m.bitmapAddr();
  for (int y = 0; y < kRawHeight; ++y) {
    for (int x = 0; x < kRawWidth; ++x) {
      const int i = y * kRawWidth + x;
      const size_t byteIndex = static_cast<size_t>(i / perByte);
      // A short file ends the load here; pixels already written stay and the rest of the bitmap
      // keeps its old contents.
      if (byteIndex >= data.size()) return;
      // Maps a raster pixel to the cell layout of the bitmap, eight consecutive bytes per 8x8
      // cell; with rows of 320, x=9, y=10 gives 1*320 + 1*8 + 2 = 330, and its bit below is
      // 0x80>>1 = 0x40.
      const uint32_t addr = base + (y / 8) * kRawWidth + (x / 8) * 8 + (y % 8);
      if (addr >= static_cast<uint32_t>(kRamSize)) return;
      // The first pixel of a byte sits in its top bits; with 2 bits, i%4 = 0 gives shift 6 and i%4
      // = 3 gives shift 0.
      const int shift = (perByte - 1 - i % perByte) * bits;
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
      // Zero pixels clear their bit as well, so every bitmap byte covered by the data is
      // overwritten rather than merged with what was there.
      if ((data[byteIndex] >> shift) & mask)
        m.ram[addr] |= bit;
      else
        m.ram[addr] &= static_cast<uint8_t>(~bit);
    }
  }
}

void loadChunks(Machine& m, const Format& f, const std::vector<uint8_t>& data) {
  // load has already refused files shorter than the address plus one byte, so `avail` is at least
  // 1 here.
  const int avail = static_cast<int>(data.size()) - kPrgAddressSize;
  // The memory-pointer register locates the interlace banks: bit 3 picks the upper half for the
  // bitmap and the top nibble picks a 1 KB screen slot; bank 1 copies go 0x4000 above these.
  const uint8_t d018 = m.vicRegs[kRegMemPtr];
  const uint32_t bitmapHalf = (d018 & 8) ? uint32_t{kBitmapSlotSize} : 0u;
  const uint32_t screenSlot = (d018 >> 4) * 1024u;
  constexpr uint32_t kBank1 = 0x4000;
  for (const Chunk& c : f.chunks) {
    if (c.type == End) break;
    // Chunks beyond the file or of unknown type are skipped with continue, so later chunks still
    // load; the offset check also guarantees src[0] exists for the one-byte chunks.
    if (c.offset < 0 || c.offset >= avail || c.type < 0 || c.type > kChunkTypeMax) continue;
    const uint8_t* src = data.data() + kPrgAddressSize + c.offset;
    const int count = std::min(c.length, avail - c.offset);
    switch (c.type) {
      case Bitmap: copyClipped(m, m.bitmapAddr(), src, count); break;
      case Screen: copyClipped(m, m.screenAddr(), src, count); break;
      // Colour RAM copies are capped at kColorRamLoadMax bytes, whatever length the chunk
      // declares.
      case ColorRam: copyClipped(m, kColorRam, src, std::min(count, kColorRamLoadMax)); break;
      // A single byte of the file fills every screen cell of colour RAM.
      case ColorFill: std::fill_n(m.ram.begin() + kColorRam, kScreenCells, src[0]); break;
      // Rows are applied in order, so a later Background wins; for Create with garfield the byte
      // at 10001 replaces the one at 10000 only when the file is long enough to hold it.
      case Background: m.vicRegs[kRegBg0] = src[0]; break;
      case Border: m.vicRegs[kRegBorder] = src[0]; break;
      // The bank chunks use the register-derived addresses above, not bitmapAddr or screenAddr.
      case BitmapBank0: copyClipped(m, bitmapHalf, src, count); break;
      case ScreenBank0: copyClipped(m, screenSlot, src, count); break;
      case BitmapBank1: copyClipped(m, bitmapHalf + kBank1, src, count); break;
      case ScreenBank1: copyClipped(m, screenSlot + kBank1, src, count); break;
      default: break;
    }
  }
}

// Writes the load address low byte first, the order loadPrg reads it back.
void putAddress(std::vector<uint8_t>& out, uint16_t address) {
  out.push_back(static_cast<uint8_t>(address & 0xFF));
  out.push_back(static_cast<uint8_t>(address >> 8));
}

// No bounds check is made here; addr + count must lie within RAM, which savePrg ensures by
// clamping before it calls.
void appendRam(std::vector<uint8_t>& out, const Machine& m, uint32_t addr, int count) {
  out.insert(out.end(), m.ram.begin() + addr, m.ram.begin() + addr + count);
}

}  // namespace

int count() { return kFormatCount; }

// An invalid index yields an empty name rather than an error.
std::string name(int index) { return validIndex(index) ? formats[index].name : ""; }

std::string information(int index) { return validIndex(index) ? formats[index].information : ""; }

// Splits the row's list on ';', dropping empty pieces, so "koa;rpm;gig" gives three entries and a
// doubled or trailing ';' adds nothing.
std::vector<std::string> extensions(int index) {
  std::vector<std::string> out;
  if (!validIndex(index)) return out;
  std::string piece;
  for (const char* p = formats[index].extensions;; ++p) {
    if (*p == ';' || *p == '\0') {
      if (!piece.empty()) out.push_back(piece);
      piece.clear();
      if (*p == '\0') break;
    } else {
      piece += *p;
    }
  }
  return out;
}

// Matching is case-insensitive only because the table's extensions are lowercase; the first row
// that lists the extension wins, so "raw" always maps to the 8-bit row and never to the 4-, 2- or
// 1-bit ones.
int findByExtension(const std::string& ext) {
  const std::string lower = toLowerAscii(ext);
  for (int i = 0; i < kFormatCount; ++i) {
    const std::vector<std::string> list = extensions(i);
    if (std::find(list.begin(), list.end(), lower) != list.end()) return i;
  }
  return -1;
}

// Returns false with the machine unchanged for a bad index, empty data, a packed file or a chunked
// file holding no more than its load address.
bool load(Machine& m, int index, const std::vector<uint8_t>& data) {
  if (!validIndex(index) || data.empty() || isPacked(index, data)) return false;
  const Format& f = formats[index];
  // Every refusal comes before the first change.
  if (f.kind != kKindRaw && data.size() < static_cast<size_t>(kPrgAddressSize) + 1) return false;
  // The mode comes first: in the bitmap modes it moves the bitmap to the
  // upper half of the bank, and every target below is derived afterwards.
  m.setGfxMode(f.gfxMode);
  // Raw files carry no load address: loadRaw reads pixels from byte 0, while chunk offsets count
  // from after the address.
  if (f.kind == kKindRaw)
    loadRaw(m, f.rawBits, data);
  else
    loadChunks(m, f, data);
  return true;
}

// Reports how many bytes of a file the format reads: for chunked rows, the load address plus the
// end of the farthest chunk, so Koala gives 10001 plus the address size.
size_t bytesUsed(int index) {
  if (!validIndex(index)) return 0;
  const Format& f = formats[index];
  // A raw file holds one full screen of packed pixels.
  if (f.kind == kKindRaw) return static_cast<size_t>(kRawWidth) * kRawHeight * f.rawBits / 8;
  size_t end = 0;
  for (const Chunk& c : f.chunks) {
    if (c.type == End) break;
    if (c.offset < 0 || c.type < 0 || c.type > kChunkTypeMax) continue;
    end = std::max(end, static_cast<size_t>(c.offset) + static_cast<size_t>(c.length));
  }
  return kPrgAddressSize + end;
}

// Reads the little-endian load address, stores it in `loadAddress` even when nothing follows, and
// returns the count of bytes copied, 0 when the file is shorter than the address.
int loadPrg(Machine& m, const std::vector<uint8_t>& data, int& loadAddress) {
  if (data.size() < static_cast<size_t>(kPrgAddressSize)) return 0;
  const int address = data[0] | (data[1] << 8);
  loadAddress = address;
  // The copy is truncated at the end of RAM; an address near the top copies only the bytes that
  // fit below kRamSize.
  const size_t room = static_cast<size_t>(kRamSize - address);
  const int n = static_cast<int>(std::min(data.size() - kPrgAddressSize, room));
  std::copy_n(data.begin() + kPrgAddressSize, n, m.ram.begin() + address);
  return n;
}

std::vector<uint8_t> savePrg(const Machine& m, int start, int length) {
  // Start is kept inside RAM and length is kept between 0 and the bytes up to the end of RAM;
  // start 0xFFF0 with length 100 saves 16 bytes, and a negative length saves the address alone.
  start = std::clamp(start, 0, kRamSize - 1);
  length = std::clamp(length, 0, kRamSize - start);
  std::vector<uint8_t> out;
  out.reserve(kPrgAddressSize + length);
  putAddress(out, static_cast<uint16_t>(start));
  appendRam(out, m, static_cast<uint32_t>(start), length);
  return out;
}

// Writes the blocks in the order of the Koala row: bitmap at 0, screen at 8000, colour RAM at
// 9000, background at 10000.
std::vector<uint8_t> saveKoala(const Machine& m) {
  std::vector<uint8_t> out;
  out.reserve(kKoalaFileSize);
  putAddress(out, kKoalaLoadAddress);
  appendRam(out, m, m.bitmapAddr(), kBitmapSize);
  appendRam(out, m, m.screenAddr(), kScreenCells);
  appendRam(out, m, kColorRam, kScreenCells);
  out.push_back(m.vicRegs[kRegBg0]);
  return out;
}

// Writes the same layout the Doodle row reads back: the screen block at offset 0, then the bitmap
// at 1024.
std::vector<uint8_t> saveDoodle(const Machine& m) {
  std::vector<uint8_t> out;
  out.reserve(kDoodleFileSize);
  putAddress(out, kDoodleLoadAddress);
  // The whole 1 KB block of the video matrix, as Doodle keeps it, so the
  // bitmap follows at $2000 of the file's load range.
  appendRam(out, m, m.screenAddr(), kDoodleScreenBlock);
  appendRam(out, m, m.bitmapAddr(), kBitmapSize);
  return out;
}

}  // namespace FileFormats
