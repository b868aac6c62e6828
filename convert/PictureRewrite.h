// Pictures the decoder (stb_image) reads wrong or not at all, although
// common encoders write them, rewritten into a layout it reads right
// before they are decoded: a PSD of 16-bit samples (the decoder unpacks
// coded rows of them as if each sample were one byte, and cuts the others
// to 8 bits by dropping the low byte), a greyscale or indexed PSD (it
// reads only RGB ones), a BMP of RLE8 or RLE4 data (it reads only
// uncompressed ones), an OS/2 BMP of a palette (it reads the palette's
// 3-byte entries as 4 entries fewer), a BMP of bit fields under the 56-byte
// header (it reads the masks from the pixels), a JPEG that leaves its
// Huffman tables out, as a motion-JPEG frame does. Each rewrite is the
// plain layout of the same picture: uncompressed 8-bit RGB(A) planes of a
// PSD (a greyscale or indexed one of alpha as a 32-bit BMP: see
// PictureRewrite.cpp), uncompressed BMP rows of the same depth and
// palette, the 40-byte header and 4-byte palette entries, the 108-byte
// header of the same masks, the standard tables written in. A PSD of no
// channels, one whose merged picture lacks channels its header declares,
// or an indexed one of transparency written nowhere, is refused rather
// than shown with zeros for what it lacks; so is a BMP whose pixels index
// past its palette, which the decoder keeps in memory it never clears.
// PictureFile calls these
// after the header checks have bounded the declared size: a rewrite takes
// at most 4 bytes a declared pixel beside the file's own headers (and 2
// more while it reads an indexed or 16-bit RGBA PSD), and reads the file
// only within its bytes, whatever it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The kinds of PSD and BMP the decoder cannot read, even once rewritten,
// refused in words that say what is not supported: PSD colour modes and
// depths, BMPs of JPEG or PNG data. Empty when the file may be read (or its
// header is left to the decoder to refuse).
std::string UnreadKindProblem(const std::vector<uint8_t>& bytes);

// The size a PSD or a BMP that is rewritten declares, which the decoder's
// own header reading may refuse until the file is rewritten: false when the
// file is neither or its header is cut short. Sizes are magnitudes as the
// decoder takes them.
bool RewrittenPictureSize(const std::vector<uint8_t>& bytes, int64_t& w, int64_t& h);

// The file rewritten for the decoder into `out`, or `out` left empty when
// the decoder reads the file right as it is. Returns the reason the file
// cannot be rewritten or read (empty when it can, or needs no rewrite). The
// file's declared size must already be within the import's pixel limit.
std::string RewritePictureForDecoder(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out);

// The JPEG `bytes` into `out` with one DHT segment of the four Huffman
// tables of the JPEG standard's examples (luminance and chrominance, DC and
// AC, as tables 0 and 1) put in at byte `at`, before the first scan.
// Motion-JPEG frames leave their tables out and mean these; libjpeg takes
// them for any of the four a file does not define before its first scan.
void InsertStandardHuffmanTables(const std::vector<uint8_t>& bytes, size_t at, std::vector<uint8_t>& out);

// A refusal's text with its numbers, from one of the printf formats of
// PictureFile.h and PictureRewrite.cpp.
[[gnu::format(printf, 1, 2)]] std::string PictureReason(const char* format, ...);
