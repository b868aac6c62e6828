// Rewrites of PSD, BMP and JPEG files into layouts the decoder reads
// right; see PictureRewrite.h.
#include "convert/PictureRewrite.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

using Bytes = std::vector<uint8_t>;

// The byte at i, or 0 past the end, as the decoder reads.
int byteAt(const Bytes& b, size_t i) { return i < b.size() ? b[i] : 0; }
uint32_t be16(const Bytes& b, size_t i) { return static_cast<uint32_t>(byteAt(b, i) << 8 | byteAt(b, i + 1)); }
uint32_t be32(const Bytes& b, size_t i) { return be16(b, i) << 16 | be16(b, i + 2); }
uint32_t le16(const Bytes& b, size_t i) { return static_cast<uint32_t>(byteAt(b, i) | byteAt(b, i + 1) << 8); }
uint32_t le32(const Bytes& b, size_t i) { return le16(b, i) | le16(b, i + 2) << 16; }
void putBe(Bytes& b, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void setLe32(Bytes& b, size_t i, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[i + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
}

// ---- BMP layout -------------------------------------------------------

// The file header (its size at 2, the pixels' offset at 10) and the
// information header behind it: its size, width, height (negative:
// stored top-down), planes, bits a pixel, compression, the data's size.
constexpr size_t kBmpFileSize = 2;
constexpr size_t kBmpOffset = 10;
constexpr size_t kBmpInfoSize = 14;
constexpr size_t kBmpWidth = 18;
constexpr size_t kBmpHeight = 22;
constexpr size_t kBmpPlanes = 26;
constexpr size_t kBmpBits = 28;
constexpr size_t kBmpCompression = 30;
constexpr size_t kBmpDataSize = 34;
constexpr size_t kBmpColoursUsed = 46;
constexpr size_t kBmpMaskList = 54;  // red, green, blue and alpha masks of a longer header
constexpr size_t kBmpFileHeaderSize = 14;
// Information headers by their size: the plain one; the 56-byte one, which
// ends with the red, green, blue and alpha masks of bit fields (GIMP
// writes it), where the decoder looks for masks after the header, in the
// pixels; the 108-byte one, whose masks it reads.
constexpr uint32_t kBmpPlainInfoSize = 40;
constexpr uint32_t kBmpV3InfoSize = 56;
constexpr uint32_t kBmpV4InfoSize = 108;
constexpr size_t kBmpPaletteEntry = 4;  // blue, green, red, 0
// The 12-byte header of OS/2 (and Windows 2) BMPs: width and height of 16
// bits, planes and bits a pixel, then palette entries of 3 bytes. The
// decoder takes their palette as 4 entries fewer than the offset leaves
// room for.
constexpr uint32_t kBmpCoreInfoSize = 12;
constexpr size_t kBmpCoreWidth = 18;
constexpr size_t kBmpCoreHeight = 20;
constexpr size_t kBmpCorePlanes = 22;
constexpr size_t kBmpCoreBits = 24;
constexpr size_t kBmpCorePalette = 26;
constexpr size_t kBmpCoreEntry = 3;  // blue, green, red
constexpr uint32_t kBmpRle8 = 1;
constexpr uint32_t kBmpRle4 = 2;
constexpr uint32_t kBmpBitfields = 3;
constexpr uint32_t kBmpJpeg = 4;  // a whole JPEG or PNG file as the pixels
constexpr uint32_t kBmpPng = 5;
constexpr const char* kBmpEmbeddedRefused = "BMP files of JPEG or PNG data are not supported";
// RLE escapes: a run of count 0 followed by one of these, or by the
// length (3 and more) of an absolute run of pixels padded to 2 bytes.
constexpr int kRleEndOfLine = 0;
constexpr int kRleEndOfBitmap = 1;
constexpr int kRleDelta = 2;  // then dx and dy: skip right and down
constexpr const char* kBmpBad = "bad BMP";
constexpr const char* kBmpIndexPastPalette = "the BMP's pixels use colours its palette does not hold";

// ---- PSD ----------------------------------------------------------------

// The 26-byte header: signature, version 1 (2 is the large-document
// format the decoder refuses), six reserved bytes, then the channels,
// height, width, bits a sample and colour mode. Three sections follow,
// each behind its length: the colour-mode data (an indexed picture's
// palette: 256 reds, 256 greens, 256 blues), image resources, layers and
// masks. Then the merged picture: its compression, and its channels one
// after another, each of height rows.
constexpr char kPsdSignature[] = "8BPS";
constexpr size_t kPsdVersion = 4;
constexpr size_t kPsdChannels = 12;
constexpr size_t kPsdHeight = 14;
constexpr size_t kPsdWidth = 18;
constexpr size_t kPsdDepth = 22;
constexpr size_t kPsdMode = 24;
constexpr size_t kPsdHeaderSize = 26;
constexpr int kPsdMaxChannels = 16;  // the decoder refuses more
constexpr int kPsdPaletteEntries = 256;
constexpr int kPsdRaw = 0;
constexpr int kPsdPackBits = 1;  // rows run-length coded, each behind a 2-byte count table

enum PsdMode { kPsdGrey = 1, kPsdIndexed = 2, kPsdRgb = 3 };

// The colour modes no rewrite reads, by the names the refusal gives.
struct PsdModeName {
  int mode;
  const char* name;
};
constexpr PsdModeName kPsdUnreadModes[] = {
    {0, "bitmap"}, {4, "CMYK"}, {7, "multichannel"}, {8, "duotone"}, {9, "Lab"},
};
constexpr const char* kPsdModeRefused = "%s PSD files are not supported (RGB, greyscale and indexed are)";
constexpr const char* kPsdUnknownMode = "PSD files of color mode %d are not supported";
constexpr const char* kPsdDepthRefused = "%d-bit %s PSD files are not supported";
// ZIP (2, 3) compresses layers; a merged picture of it is not read.
constexpr const char* kPsdCompressionRefused = "PSD files of ZIP-compressed data are not supported";

constexpr int kPsbVersion = 2;
constexpr const char* kPsbRefused = "PSB (large document) files are not supported";

struct PsdLayout {
  bool readable = false;  // version 1, as the decoder takes
  bool largeDocument = false;  // version 2
  int channels = 0, depth = 0, mode = 0;
  uint32_t w = 0, h = 0;
  size_t palette = 0, paletteBytes = 0;
  size_t layers = 0;  // the layers-and-masks section, after its length
  int compression = 0;
  size_t data = 0;  // after the compression field
};

PsdLayout psdLayout(const Bytes& b) {
  PsdLayout psd;
  if (b.size() < kPsdHeaderSize || !std::equal(kPsdSignature, kPsdSignature + 4, b.begin())) return psd;
  psd.largeDocument = be16(b, kPsdVersion) == kPsbVersion;
  if (be16(b, kPsdVersion) != 1) return psd;
  psd.readable = true;
  psd.channels = static_cast<int>(be16(b, kPsdChannels));
  psd.h = be32(b, kPsdHeight);
  psd.w = be32(b, kPsdWidth);
  psd.depth = static_cast<int>(be16(b, kPsdDepth));
  psd.mode = static_cast<int>(be16(b, kPsdMode));
  size_t p = kPsdHeaderSize;
  psd.paletteBytes = be32(b, p);
  psd.palette = p + 4;
  p = psd.palette + psd.paletteBytes;
  p += 4 + be32(b, p);  // image resources
  psd.layers = p + 4;
  p += 4 + be32(b, p);  // layers and masks
  psd.compression = static_cast<int>(be16(b, p));
  psd.data = p + 2;
  return psd;
}

const char* psdModeName(int mode) {
  switch (mode) {
    case kPsdGrey: return "greyscale";
    case kPsdIndexed: return "indexed";
    default: return "RGB";
  }
}

// The decoder reads 8-bit RGB as it is. It unpacks 16-bit samples in
// coded rows as if each were one byte, and cuts the others to 8 bits by
// dropping the low byte, which a picture of alpha, taken out of its matte,
// shows the more the less opaque it is.
bool psdNeedsRewrite(const PsdLayout& psd) { return psd.mode != kPsdRgb || psd.depth == 16; }

// The merged picture's channels, read sample by sample: coded rows each
// from its own count of bytes, so that a row can neither run into the next
// nor past the file. What a row leaves out reads as 0.
class PsdChannels {
 public:
  PsdChannels(const Bytes& b, const PsdLayout& psd)
      : b_(b), psd_(psd), rowBytes_(size_t{psd.w} * static_cast<size_t>(psd.depth / 8)), row_(rowBytes_) {
    next_ = psd.data;
    if (psd.compression == kPsdPackBits) next_ += 2 * size_t{psd.h} * static_cast<size_t>(psd.channels);
  }

  // Channel `channel` into w x h samples at `out`, each `apart` bytes from
  // the one before, in 8 bits (16-bit ones rounded, as other readers cut
  // them).
  void read(int channel, uint8_t* out, size_t apart = 1) {
    const uint32_t bits16 = psd_.depth == 16;
    each(channel, [&](size_t i, uint32_t v) { out[i * apart] = static_cast<uint8_t>(bits16 ? (v + 128) / 257 : v); });
  }

  // Makes the next `each` read channel `channel`, whichever was read before.
  void seek(int channel) {
    next_ = psd_.data;
    if (psd_.compression == kPsdRaw) {
      next_ += static_cast<size_t>(channel) * psd_.h * rowBytes_;
      return;
    }
    next_ += 2 * size_t{psd_.h} * static_cast<size_t>(psd_.channels);
    for (size_t row = 0; row < static_cast<size_t>(channel) * psd_.h; ++row) next_ += be16(b_, psd_.data + 2 * row);
  }

  // Channel `channel` as its samples, put(pixel index, sample); channels
  // are read in order from 0 (or from where `seek` put the reading), the
  // count table giving where each coded row starts. A channel the file
  // lacks is not put (its samples are 0).
  template <typename Put>
  void each(int channel, Put put) {
    if (channel >= psd_.channels) return;
    const size_t w = psd_.w;
    const bool bits16 = psd_.depth == 16;
    for (uint32_t y = 0; y < psd_.h; ++y) {
      const size_t first = size_t{y} * w;
      if (psd_.compression == kPsdRaw) {
        for (size_t x = 0; x < w; ++x)
          put(first + x, bits16 ? be16(b_, next_ + 2 * x) : uint32_t(byteAt(b_, next_ + x)));
        next_ += rowBytes_;
        continue;
      }
      const size_t count = be16(b_, psd_.data + 2 * (size_t{static_cast<uint32_t>(channel)} * psd_.h + y));
      unpackRow(next_, std::min(next_ + count, b_.size()));
      next_ += count;
      for (size_t x = 0; x < w; ++x) put(first + x, bits16 ? uint32_t(row_[2 * x] << 8 | row_[2 * x + 1]) : row_[x]);
    }
  }

 private:
  // PackBits: a byte n below 128 copies the next n + 1 bytes, one above
  // repeats the next byte 257 - n times, 128 does nothing.
  void unpackRow(size_t p, size_t end) {
    std::fill(row_.begin(), row_.end(), 0);
    size_t x = 0;
    while (p < end && x < rowBytes_) {
      const int n = b_[p++];
      if (n < 128) {
        const size_t copy = std::min({size_t(n) + 1, end - p, rowBytes_ - x});
        std::copy_n(b_.begin() + static_cast<std::ptrdiff_t>(p), copy, row_.begin() + static_cast<std::ptrdiff_t>(x));
        p += size_t(n) + 1, x += copy;
      } else if (n > 128 && p < end) {
        const size_t run = std::min(size_t(257 - n), rowBytes_ - x);
        std::fill_n(row_.begin() + static_cast<std::ptrdiff_t>(x), run, b_[p++]);
        x += run;
      }
    }
  }

  const Bytes& b_;
  const PsdLayout& psd_;
  size_t rowBytes_, next_ = 0;
  Bytes row_;
};

// ---- What a PSD's merged picture holds ------------------------------------

constexpr const char* kPsdIncomplete = "the PSD's merged picture is incomplete";
// A picture of no channels holds no samples at all.
constexpr const char* kPsdNoChannels = "the PSD has no channels";
constexpr const char* kPsdTransparencyMissing = "the indexed PSD's transparency is missing from the file";

// Whether the merged picture's bytes hold every channel the header
// declares: all rows of plain samples, or the count table of coded rows and
// the rows it counts. (A channel left out must not read as zeros, as if
// the file held them.)
bool psdMergedComplete(const Bytes& b, const PsdLayout& psd) {
  if (psd.data > b.size()) return false;
  const size_t left = b.size() - psd.data, rows = size_t{psd.h} * static_cast<size_t>(psd.channels);
  if (psd.compression == kPsdRaw) return rows * psd.w * static_cast<size_t>(psd.depth / 8) <= left;
  size_t coded = 2 * rows;
  for (size_t row = 0; row < rows && coded <= left; ++row) coded += be16(b, psd.data + 2 * row);
  return coded <= left;
}

// The layer section: its length, the layer count, then each layer's
// record: its rectangle, its channel count, and each channel's id (-1: the
// transparency) and data length (at least the 2 bytes of its compression).
constexpr size_t kPsdLayerRecords = 6;
constexpr size_t kPsdLayerRect = 16;
constexpr size_t kPsdChannelInfo = 6;
constexpr uint32_t kPsdTransparencyId = 0xFFFF;

// The data length of the first layer's channel `id`: -1 when the file has
// no layer or its first layer no such channel.
int64_t psdFirstLayerChannel(const Bytes& b, const PsdLayout& psd, uint32_t id) {
  if (be32(b, psd.layers - 4) == 0 || be32(b, psd.layers) == 0 || be16(b, psd.layers + 4) == 0) return -1;
  const size_t record = psd.layers + kPsdLayerRecords, channels = be16(b, record + kPsdLayerRect);
  for (size_t k = 0; k < channels; ++k) {
    const size_t at = record + kPsdLayerRect + 2 + kPsdChannelInfo * k;
    if (be16(b, at) == id) return be32(b, at + 2);
  }
  return -1;
}

// Whether the first layer's transparency channel holds no data at all.
// ImageMagick writes an indexed picture with transparency so: one layer of
// the whole picture whose transparency is empty, and a merged picture of
// the index alone (or of the index in two bytes a sample, the size of two
// channels): the transparency is in neither.
bool psdLayerLacksTransparency(const Bytes& b, const PsdLayout& psd) {
  const int64_t length = psdFirstLayerChannel(b, psd, kPsdTransparencyId);
  return length >= 0 && length < 2;
}

// Whether an 8-bit indexed picture of one channel holds its indices in two
// bytes (high first), as ImageMagick writes those of a picture of 16-bit
// depth, though its header says 8. Coded, every row unpacks to twice its
// width (PackBits counts as PsdChannels unpacks). Plain, the merged
// picture has no length of its own: ImageMagick's first layer, the whole
// picture, holds its index channel as plain samples of two bytes behind
// their 2-byte compression, and without such a layer the header's depth
// holds (whatever bytes follow the picture).
bool psdIndicesInTwoBytes(const Bytes& b, const PsdLayout& psd) {
  const size_t w = psd.w, h = psd.h;
  if (psd.channels != 1 || h == 0) return false;
  if (psd.compression == kPsdRaw) {
    const size_t rect = psd.layers + kPsdLayerRecords;  // top, left, bottom, right
    const bool whole = be32(b, rect) == 0 && be32(b, rect + 4) == 0 && be32(b, rect + 8) == h && be32(b, rect + 12) == w;
    return whole && psdFirstLayerChannel(b, psd, 0) == static_cast<int64_t>(2 + 2 * w * h);
  }
  size_t p = psd.data + 2 * h;
  for (size_t y = 0; y < h; ++y) {
    const size_t end = p + be16(b, psd.data + 2 * y);
    size_t unpacked = 0;
    while (p < end) {
      const size_t n = static_cast<size_t>(byteAt(b, p));
      unpacked += n < 128 ? n + 1 : n > 128 ? 257 - n : 0;
      p += n < 128 ? n + 2 : n > 128 ? 2 : 1;
    }
    if (unpacked != 2 * w) return false;
    p = end;
  }
  return true;
}

// A BMP of 32-bit pixels (blue, green, red, alpha), stored top-down, under
// a header of 108 bytes that gives the four channels' masks.
constexpr uint32_t kBmpMasks[] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};  // red, green, blue, alpha

// The header of such a BMP of w x h, its pixels 0: where they start.
uint8_t* bmp32(Bytes& out, uint32_t w, uint32_t h) {
  const size_t pixels = size_t{w} * h, offset = kBmpFileHeaderSize + kBmpV4InfoSize;
  out.assign(offset + 4 * pixels, 0);
  out[0] = 'B', out[1] = 'M';
  setLe32(out, kBmpFileSize, static_cast<uint32_t>(offset + 4 * pixels));
  setLe32(out, kBmpOffset, static_cast<uint32_t>(offset));
  setLe32(out, kBmpInfoSize, kBmpV4InfoSize);
  setLe32(out, kBmpWidth, w);
  setLe32(out, kBmpHeight, static_cast<uint32_t>(-static_cast<int64_t>(h)));
  setLe32(out, kBmpPlanes, 1 | 32 << 16);  // one plane, 32 bits a pixel
  setLe32(out, kBmpCompression, kBmpBitfields);
  for (size_t k = 0; k < std::size(kBmpMasks); ++k) setLe32(out, kBmpMaskList + 4 * k, kBmpMasks[k]);
  return out.data() + offset;
}

// A greyscale PSD of alpha as such a BMP: grey into red, green and blue.
// Its grey is not on a white matte (other readers leave it as it is), and
// the decoder would take any RGBA PSD out of one. (Like any BMP of alpha 0
// everywhere, a picture wholly transparent is shown opaque.)
void greyAlphaBmp(const Bytes& b, const PsdLayout& psd, Bytes& out) {
  uint8_t* to = bmp32(out, psd.w, psd.h);
  PsdChannels channels(b, psd);
  channels.read(0, to, 4);
  channels.read(1, to + 3, 4);
  for (size_t i = 0, pixels = size_t{psd.w} * psd.h; i < pixels; ++i) to[4 * i + 1] = to[4 * i + 2] = to[4 * i];
}

// An indexed picture's colours: each index through the palette into red,
// green and blue samples at `to`, each `apart` bytes from the one before.
// Entries the colour-mode data does not hold (and indices past it, in two
// bytes) are black.
void paletteColours(const Bytes& b, const PsdLayout& psd, uint8_t* const to[3], size_t apart) {
  std::vector<uint16_t> index(size_t{psd.w} * psd.h);
  PsdChannels(b, psd).each(0, [&](size_t i, uint32_t v) {
    index[i] = static_cast<uint16_t>(std::min<uint32_t>(v, kPsdPaletteEntries));
  });
  for (size_t k = 0; k < 3; ++k) {
    uint8_t entries[kPsdPaletteEntries + 1] = {};
    for (size_t i = 0; i < kPsdPaletteEntries; ++i) {
      const size_t at = k * kPsdPaletteEntries + i;
      if (at < psd.paletteBytes) entries[i] = static_cast<uint8_t>(byteAt(b, psd.palette + at));
    }
    for (size_t i = 0; i < index.size(); ++i) to[k][i * apart] = entries[index[i]];
  }
}

// An indexed PSD of alpha as such a BMP: its palette's colours are the
// colours themselves, on no matte.
void indexedAlphaBmp(const Bytes& b, const PsdLayout& psd, Bytes& out) {
  uint8_t* to = bmp32(out, psd.w, psd.h);
  uint8_t* const colours[] = {to + 2, to + 1, to};
  paletteColours(b, psd, colours, 4);
  PsdChannels channels(b, psd);
  channels.seek(1);
  channels.read(1, to + 3, 4);
}

// A colour sample of 16 bits taken out of the white matte under a merged
// picture of alpha `alpha`, in 8 bits. At 16 bits, as other readers do it:
// the decoder's own 8-bit version multiplies the rounding of the samples
// by up to 255 / alpha. Data not on a matte gives values below 0, which
// wrap as they do in those readers and in the decoder.
uint8_t unmatted(uint32_t colour, uint32_t alpha) {
  constexpr double kFull = 65535;
  if (alpha == 0 || alpha == kFull) return static_cast<uint8_t>((colour + 128) / 257);
  const double opacity = alpha / kFull;
  const auto value = static_cast<int64_t>((colour - (1 - opacity) * kFull) / opacity);
  return static_cast<uint8_t>(((static_cast<uint64_t>(value) & 0xFFFF) + 128) / 257);
}

// A 16-bit RGBA PSD as such a BMP, alpha read first, each colour then
// taken out of the matte at 16 bits.
void rgba16Bmp(const Bytes& b, const PsdLayout& psd, Bytes& out) {
  uint8_t* to = bmp32(out, psd.w, psd.h);
  std::vector<uint16_t> alpha(size_t{psd.w} * psd.h);
  PsdChannels channels(b, psd);
  channels.seek(3);
  channels.each(3, [&](size_t i, uint32_t v) {
    alpha[i] = static_cast<uint16_t>(v);
    to[4 * i + 3] = static_cast<uint8_t>((v + 128) / 257);
  });
  for (int k = 0; k < 3; ++k) {
    channels.seek(k);
    channels.each(k, [&](size_t i, uint32_t v) { to[4 * i + 2 - static_cast<size_t>(k)] = unmatted(v, alpha[i]); });
  }
}

// An uncompressed 8-bit RGB PSD of the same size, with a fourth (alpha)
// channel when an RGB file has one after its colour, which the decoder
// takes out of its white matte as it does for any RGBA PSD; as a BMP, a
// greyscale or indexed one of alpha (whose colour is on no matte) and a
// 16-bit RGBA one (taken out of the matte at 16 bits).
void rewritePsd(const Bytes& b, const PsdLayout& psd, Bytes& out) {
  if (psd.mode == kPsdGrey && psd.channels > 1) return greyAlphaBmp(b, psd, out);
  if (psd.mode == kPsdIndexed && psd.channels > 1) return indexedAlphaBmp(b, psd, out);
  if (psd.mode == kPsdRgb && psd.depth == 16 && psd.channels > 3) return rgba16Bmp(b, psd, out);
  const int outChannels = psd.mode == kPsdRgb ? std::min(psd.channels, 4) : 3;
  const size_t plane = size_t{psd.w} * psd.h;
  out.assign(b.begin(), b.begin() + kPsdHeaderSize);
  out[kPsdChannels] = 0, out[kPsdChannels + 1] = static_cast<uint8_t>(outChannels);
  out[kPsdDepth] = 0, out[kPsdDepth + 1] = 8;
  out[kPsdMode] = 0, out[kPsdMode + 1] = kPsdRgb;
  for (int section = 0; section < 3; ++section) putBe(out, 0, 4);
  putBe(out, kPsdRaw, 2);
  const size_t planes = out.size();
  out.resize(planes + plane * static_cast<size_t>(outChannels));
  const auto planeAt = [&](int k) { return out.data() + planes + plane * static_cast<size_t>(k); };
  PsdChannels channels(b, psd);
  if (psd.mode == kPsdRgb) {
    for (int k = 0; k < outChannels; ++k) channels.read(k, planeAt(k));
    return;
  }
  if (psd.mode == kPsdGrey) {
    channels.read(0, planeAt(0));
    std::copy_n(planeAt(0), plane, planeAt(1));
    std::copy_n(planeAt(0), plane, planeAt(2));
  } else {
    uint8_t* const to[] = {planeAt(0), planeAt(1), planeAt(2)};
    paletteColours(b, psd, to, 1);
  }
}

// ---- BMP ----------------------------------------------------------------

// A BMP whose header gives a compression, as the decoder reads them.
bool bmpHeaderHasCompression(const Bytes& b) {
  if (b.size() < kBmpFileHeaderSize || b[0] != 'B' || b[1] != 'M') return false;
  const uint32_t info = le32(b, kBmpInfoSize);
  return info == kBmpPlainInfoSize || info == kBmpV3InfoSize || info == kBmpV4InfoSize || info == 124;
}

// The kinds of BMP the decoder reads wrong or not at all as they are.
enum class BmpRewrite {
  None,
  Rle,       // RLE8 or RLE4 data
  Core,      // the 12-byte header and a palette (1, 4 or 8 bits a pixel)
  MaskedV3,  // bit fields under the 56-byte header
};

BmpRewrite bmpRewrite(const Bytes& b) {
  if (b.size() >= kBmpFileHeaderSize && b[0] == 'B' && b[1] == 'M' && le32(b, kBmpInfoSize) == kBmpCoreInfoSize) {
    const uint32_t bits = le16(b, kBmpCoreBits);
    return bits == 1 || bits == 4 || bits == 8 ? BmpRewrite::Core : BmpRewrite::None;
  }
  if (!bmpHeaderHasCompression(b)) return BmpRewrite::None;
  const uint32_t compression = le32(b, kBmpCompression);
  if (compression == kBmpRle8 || compression == kBmpRle4) return BmpRewrite::Rle;
  if (le32(b, kBmpInfoSize) == kBmpV3InfoSize && compression == kBmpBitfields) return BmpRewrite::MaskedV3;
  return BmpRewrite::None;
}

// The bytes of a row of pixels, padded to 4.
size_t bmpStride(size_t width, int bits) { return (width * static_cast<size_t>(bits) + 31) / 32 * 4; }

// An OS/2 BMP of a palette as the same picture under the 40-byte header:
// its palette entries, as many as the offset leaves room for (at most one
// for each index), widened to 4 bytes; then the pixels as they are.
void rewriteBmpCore(const Bytes& b, Bytes& out) {
  const size_t offset = le32(b, kBmpOffset), bits = le16(b, kBmpCoreBits);
  const size_t room = offset > kBmpCorePalette ? (offset - kBmpCorePalette) / kBmpCoreEntry : 0;
  const size_t entries = std::min(room, size_t{1} << bits);
  const size_t palette = kBmpFileHeaderSize + kBmpPlainInfoSize, pixels = palette + kBmpPaletteEntry * entries;
  out.assign(pixels, 0);
  out[0] = 'B', out[1] = 'M';
  setLe32(out, kBmpOffset, static_cast<uint32_t>(pixels));
  setLe32(out, kBmpInfoSize, kBmpPlainInfoSize);
  setLe32(out, kBmpWidth, le16(b, kBmpCoreWidth));
  setLe32(out, kBmpHeight, le16(b, kBmpCoreHeight));
  setLe32(out, kBmpPlanes, le16(b, kBmpCorePlanes) | static_cast<uint32_t>(bits) << 16);
  setLe32(out, kBmpColoursUsed, static_cast<uint32_t>(entries));
  for (size_t i = 0; i < entries; ++i)
    for (size_t k = 0; k < kBmpCoreEntry; ++k)
      out[palette + kBmpPaletteEntry * i + k] = static_cast<uint8_t>(byteAt(b, kBmpCorePalette + kBmpCoreEntry * i + k));
  out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(std::min(offset, b.size())), b.end());
  setLe32(out, kBmpFileSize, static_cast<uint32_t>(out.size()));
}

// A BMP of bit fields under the 56-byte header as the same picture under
// the 108-byte one: its fields and four masks as they are, the colour
// space after them 0, and what follows the header (the pixels) moved on
// with the offset.
void rewriteBmpMaskedV3(const Bytes& b, Bytes& out) {
  constexpr size_t kEnd = kBmpFileHeaderSize + kBmpV3InfoSize, kGrowth = kBmpV4InfoSize - kBmpV3InfoSize;
  const auto end = b.begin() + static_cast<std::ptrdiff_t>(std::min(kEnd, b.size()));
  out.assign(b.begin(), end);
  out.resize(kEnd + kGrowth, 0);
  out.insert(out.end(), end, b.end());
  setLe32(out, kBmpInfoSize, kBmpV4InfoSize);
  setLe32(out, kBmpOffset, le32(b, kBmpOffset) + static_cast<uint32_t>(kGrowth));
  setLe32(out, kBmpFileSize, static_cast<uint32_t>(out.size()));
}

// Whether every pixel of a BMP of 1, 4 or 8 bits a pixel indexes an entry
// of its palette, as the decoder reads the file: its palette is the
// entries that fit between the headers and the pixels (it refuses more
// than 256 itself), in memory it does not clear, so an index past them
// would show whatever that memory held; it reads the rows from the offset,
// and zeros past the end of the file. Other BMPs hold no indices.
bool bmpIndicesInPalette(const Bytes& b) {
  const int bits = static_cast<int>(le16(b, kBmpBits));
  if (!bmpHeaderHasCompression(b) || le32(b, kBmpCompression) != 0 || (bits != 1 && bits != 4 && bits != 8))
    return true;
  const int64_t offset = static_cast<int32_t>(le32(b, kBmpOffset));
  if (offset < 0) return true;  // refused by the decoder
  const int64_t room = offset - static_cast<int64_t>(kBmpFileHeaderSize + le32(b, kBmpInfoSize));
  const int64_t entries = room >= 0 ? room / static_cast<int64_t>(kBmpPaletteEntry) : -1;
  if (entries < 1) return false;
  if (entries >= int64_t{1} << bits) return true;
  const size_t width = le32(b, kBmpWidth), stride = bmpStride(width, bits);
  const size_t rows = static_cast<size_t>(std::llabs(static_cast<int32_t>(le32(b, kBmpHeight))));
  const int mask = (1 << bits) - 1;
  for (size_t y = 0, row = static_cast<size_t>(offset); y < rows && row < b.size(); ++y, row += stride)
    for (size_t x = 0, bit = 0; x < width; ++x, bit += static_cast<size_t>(bits))
      if ((byteAt(b, row + bit / 8) >> (8 - bits - static_cast<int>(bit % 8)) & mask) >= entries) return false;
  return true;
}

// The same BMP, uncompressed: its headers and palette as they are, rows of
// the same bits a pixel, padded to 4 bytes, in the order the runs give them
// (bottom-up for a positive height). The pixels the runs skip (a delta, a
// line or the picture ended early) keep index 0, as other readers show
// them; pixels past a row's end are dropped.
std::string rewriteBmp(const Bytes& b, Bytes& out) {
  const uint32_t offset = le32(b, kBmpOffset), compression = le32(b, kBmpCompression);
  const int bits = static_cast<int>(le16(b, kBmpBits));
  const int32_t w = static_cast<int32_t>(le32(b, kBmpWidth)), h = static_cast<int32_t>(le32(b, kBmpHeight));
  if (bits != (compression == kBmpRle8 ? 8 : 4) || w <= 0 || h == 0) return kBmpBad;
  if (offset < kBmpFileHeaderSize + le32(b, kBmpInfoSize) || offset > b.size()) return kBmpBad;
  const size_t width = static_cast<size_t>(w), rows = static_cast<size_t>(std::llabs(h));
  const size_t stride = bmpStride(width, bits);
  out.assign(b.begin(), b.begin() + offset);
  out.resize(offset + stride * rows, 0);
  setLe32(out, kBmpFileSize, static_cast<uint32_t>(out.size()));
  setLe32(out, kBmpCompression, 0);
  setLe32(out, kBmpDataSize, static_cast<uint32_t>(stride * rows));
  uint8_t* pixels = out.data() + offset;
  size_t x = 0, y = 0;
  const auto put = [&](int index) {
    if (x < width && y < rows) {
      uint8_t& at = pixels[y * stride + (bits == 8 ? x : x / 2)];
      const int nibbles = x & 1 ? (at & 0xF0) | index : (at & 0x0F) | index << 4;
      at = static_cast<uint8_t>(bits == 8 ? index : nibbles);
    }
    ++x;
  };
  // The i-th pixel of a run: a byte, or in RLE4 the high then the low nibble.
  const auto nibbleOrByte = [bits](int v, size_t i) { return bits == 8 ? v : i & 1 ? v & 15 : v >> 4; };
  for (size_t p = offset; p + 1 < b.size() && y < rows;) {
    const int count = b[p], value = b[p + 1];
    p += 2;
    if (count > 0) {
      for (size_t i = 0; i < static_cast<size_t>(count) && x < width; ++i) put(nibbleOrByte(value, i));
    } else if (value == kRleEndOfLine) {
      x = 0, ++y;
    } else if (value == kRleEndOfBitmap) {
      break;
    } else if (value == kRleDelta) {
      x += static_cast<size_t>(byteAt(b, p)), y += static_cast<size_t>(byteAt(b, p + 1));
      p += 2;
    } else {
      for (size_t i = 0; i < static_cast<size_t>(value); ++i)
        put(nibbleOrByte(byteAt(b, p + (bits == 8 ? i : i / 2)), i));
      const size_t bytes = bits == 8 ? static_cast<size_t>(value) : (static_cast<size_t>(value) + 1) / 2;
      p += (bytes + 1) & ~size_t{1};
    }
  }
  return {};
}

// ---- JPEG ---------------------------------------------------------------

// A Huffman table as a DHT segment gives it: its class and id, the number
// of codes of each length from 1 to 16 bits, the symbols in code order.
struct HuffmanTable {
  uint8_t classAndId;
  uint8_t counts[16];
  std::vector<uint8_t> symbols;
};

// The example tables of the JPEG standard (its Annex K.3), which encoders
// use unless they optimise, and motion-JPEG frames leave out.
const HuffmanTable kStandardHuffmanTables[] = {
    {0x00, {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},  // DC luminance
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {0x01, {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},  // DC chrominance
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {0x10, {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D},  // AC luminance
     {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07,
      0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0,
      0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28,
      0x29, 0x2A, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
      0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
      0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
      0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
      0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5,
      0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2,
      0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
      0xF9, 0xFA}},
    {0x11, {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},  // AC chrominance
     {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71,
      0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1, 0x09, 0x23, 0x33, 0x52, 0xF0,
      0x15, 0x62, 0x72, 0xD1, 0x0A, 0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1, 0x17, 0x18, 0x19, 0x1A, 0x26,
      0x27, 0x28, 0x29, 0x2A, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48,
      0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68,
      0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87,
      0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5,
      0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3,
      0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA,
      0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
      0xF9, 0xFA}},
};
constexpr uint8_t kMarkerDht = 0xC4;

}  // namespace

std::string UnreadKindProblem(const std::vector<uint8_t>& bytes) {
  if (bmpHeaderHasCompression(bytes)) {
    const uint32_t compression = le32(bytes, kBmpCompression);
    return compression == kBmpJpeg || compression == kBmpPng ? kBmpEmbeddedRefused : std::string();
  }
  const PsdLayout psd = psdLayout(bytes);
  if (psd.largeDocument) return kPsbRefused;
  if (!psd.readable) return {};
  for (const PsdModeName& m : kPsdUnreadModes)
    if (m.mode == psd.mode) return PictureReason(kPsdModeRefused, m.name);
  if (psd.mode < kPsdGrey || psd.mode > kPsdRgb) return PictureReason(kPsdUnknownMode, psd.mode);
  const bool depthRead = psd.mode == kPsdIndexed ? psd.depth == 8 : psd.depth == 8 || psd.depth == 16;
  if (!depthRead) return PictureReason(kPsdDepthRefused, psd.depth, psdModeName(psd.mode));
  if (psd.compression != kPsdRaw && psd.compression != kPsdPackBits) return kPsdCompressionRefused;
  return {};
}

bool RewrittenPictureSize(const std::vector<uint8_t>& bytes, int64_t& w, int64_t& h) {
  const PsdLayout psd = psdLayout(bytes);
  if (psd.readable) {
    w = psd.w, h = psd.h;
    return true;
  }
  const BmpRewrite kind = bmpRewrite(bytes);
  if (kind == BmpRewrite::None || bytes.size() < kBmpHeight + 4) return false;
  if (kind == BmpRewrite::Core) {
    w = le16(bytes, kBmpCoreWidth), h = le16(bytes, kBmpCoreHeight);
    return true;
  }
  // The decoder takes the width as unsigned, the height's magnitude.
  w = le32(bytes, kBmpWidth);
  h = std::llabs(static_cast<int32_t>(le32(bytes, kBmpHeight)));
  return true;
}

std::string RewritePictureForDecoder(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out) {
  out.clear();
  PsdLayout psd = psdLayout(bytes);
  // A PSD of more channels the decoder refuses as it is.
  if (psd.readable && psd.channels <= kPsdMaxChannels && UnreadKindProblem(bytes).empty()) {
    if (psd.channels == 0) return kPsdNoChannels;
    if (psd.mode == kPsdIndexed && psd.channels > 1 && psdLayerLacksTransparency(bytes, psd))
      return kPsdTransparencyMissing;
    if (psd.mode == kPsdIndexed && psdIndicesInTwoBytes(bytes, psd)) psd.depth = 16;
    if (!psdMergedComplete(bytes, psd)) return kPsdIncomplete;
    if (psdNeedsRewrite(psd)) rewritePsd(bytes, psd, out);
    return {};
  }
  switch (bmpRewrite(bytes)) {
    case BmpRewrite::Rle:
      if (std::string problem = rewriteBmp(bytes, out); !problem.empty()) return problem;
      break;
    case BmpRewrite::Core: rewriteBmpCore(bytes, out); break;
    case BmpRewrite::MaskedV3: rewriteBmpMaskedV3(bytes, out); break;
    case BmpRewrite::None: break;
  }
  return bmpIndicesInPalette(out.empty() ? bytes : out) ? std::string() : kBmpIndexPastPalette;
}

void InsertStandardHuffmanTables(const std::vector<uint8_t>& bytes, size_t at, std::vector<uint8_t>& out) {
  const auto split = bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at, bytes.size()));
  out.assign(bytes.begin(), split);
  const size_t segment = out.size();
  out.insert(out.end(), {0xFF, kMarkerDht, 0, 0});  // the length comes last
  for (const HuffmanTable& t : kStandardHuffmanTables) {
    out.push_back(t.classAndId);
    out.insert(out.end(), std::begin(t.counts), std::end(t.counts));
    out.insert(out.end(), t.symbols.begin(), t.symbols.end());
  }
  const size_t length = out.size() - segment - 2;
  out[segment + 2] = static_cast<uint8_t>(length >> 8), out[segment + 3] = static_cast<uint8_t>(length);
  out.insert(out.end(), split, bytes.end());
}

std::string PictureReason(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}
