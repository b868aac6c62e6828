// The picture import's decoding, conversion and store, and the texts of the
// bitmap-to-charset dialog; see ConvertRules.h.
#include "app/ConvertRules.h"

#include "core/FileUtil.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

constexpr size_t kDoneTextSize = 256;
constexpr size_t kSlotTextSize = 128;
constexpr uint64_t kMegabyte = 1024 * 1024;

}  // namespace

// The background the active converter finished with: the PETSCII converter's in Petscii mode, the
// colour reducer's in every other mode.
int ImportPicture::usedBackground() const {
  return mode == ImportMode::Petscii ? petsciiConverter.background : colorReducer.background;
}

DecodedPicture ReadImportPicture(const std::string& path, int64_t maxPixels) {
  std::vector<uint8_t> bytes;
  // Cleared first so that a read failure leaving errno at zero can be told apart from one the
  // system reported; that case is reported as the size limit, in whole megabytes rounded down.
  errno = 0;
  if (!readWholeFile(path, bytes)) {
    // Without a system error the file was too large to read.
    DecodedPicture failed;
    failed.error = errno ? openFailureReason(errno)
                         : "the file is larger than " + std::to_string(kMaxWholeFileSize / kMegabyte) + " MB";
    return failed;
  }
  return DecodeImportPicture(bytes, maxPixels);
}

// An empty error means success; DecodePicture fills the pixels and size itself and is given the
// pixel limit.
DecodedPicture DecodeImportPicture(const std::vector<uint8_t>& bytes, int64_t maxPixels) {
  DecodedPicture d;
  d.error = DecodePicture(bytes, d.pixels, d.width, d.height, maxPixels);
  return d;
}

std::string FinishImportPicture(ImportPicture& pic, const std::string& name, DecodedPicture& read) {
  // On failure the picture keeps its previous contents and the reason comes back with
  // kImportReadError in front; success returns an empty string.
  if (!read.error.empty()) return kImportReadError + read.error;
  pic.pixels = std::move(read.pixels);
  pic.width = read.width;
  pic.height = read.height;
  pic.name = name;
  // Cleared so that the next conversion sees a mismatch with the wanted resize and resizes the new
  // pixels.
  pic.resizedFor = {};
  pic.dirty = true;
  pic.pickerShown = true;
  return {};
}

// A private palette with the app's custom colours but the import's own index, so the import can
// preview another palette while the app's stays as it is.
Palette ImportPalette(const Palette& appPalette, int index) {
  Palette p;
  p.custom = appPalette.custom;
  p.set(index);
  return p;
}

// Multicolour converts at kMultiWidth columns, every other mode at kHiresWidth; the height is
// kReduceHeight in each case.
ImportResize WantedImportResize(const ImportPicture& pic) {
  return {pic.mode == ImportMode::Multicolor ? kMultiWidth : kHiresWidth, pic.zoomToFit, pic.keepAspect};
}

bool ImportResizeTooLargeForFrame(const ImportPicture& pic) {
  // The product is formed in 64 bits, so a picture of, say, 50000 by 50000 pixels gives 2.5
  // billion instead of overflowing int.
  return pic.hasPicture() && pic.resizedFor != WantedImportResize(pic) &&
         static_cast<int64_t>(pic.width) * pic.height > kImportFrameResizePixels;
}

DecodedPicture ResizeImportPicture(const uint32_t* pixels, int w, int h, const ImportResize& r) {
  DecodedPicture d;
  d.pixels = ColorReducer::Resize(pixels, w, h, r.outW, r.zoomToFit, r.keepAspect);
  d.width = r.outW;
  d.height = kReduceHeight;
  return d;
}

// A result is installed only if it still matches the picture's current wanted resize and holds
// exactly outW times kReduceHeight pixels; otherwise the picture is left unchanged and false is
// returned.
bool InstallImportResize(ImportPicture& pic, const ImportResize& r, DecodedPicture& resized) {
  if (!resized.error.empty() || r != WantedImportResize(pic) || resized.width != r.outW ||
      resized.height != kReduceHeight || resized.pixels.size() != static_cast<size_t>(r.outW) * kReduceHeight)
    return false;
  pic.sourcePreview = {std::move(resized.pixels), r.outW, kReduceHeight};
  pic.resizedFor = r;
  return true;
}

// Returns false without a picture; otherwise resizes only when the settings changed, runs the
// converter for the mode, and leaves a fresh result preview with dirty cleared.
bool ConvertImportPicture(ImportPicture& pic, const Machine& m, const Palette& appPalette) {
  if (!pic.hasPicture()) return false;
  const ImportResize resize = WantedImportResize(pic);
  const int outW = resize.outW;
  const Palette pal = ImportPalette(appPalette, pic.paletteIndex);
  const uint8_t* rgb = pal.rgb[0].data();
  pic.colorReducer.SetPalette(rgb);
  // On a large picture the resize costs far more than all the rest.
  if (pic.resizedFor != resize) {
    DecodedPicture resized = ResizeImportPicture(pic.pixels.data(), pic.width, pic.height, resize);
    InstallImportResize(pic, resize, resized);
  }
  const std::vector<uint32_t>& resized = pic.sourcePreview.pixels;
  std::vector<uint32_t> result;
  if (pic.mode == ImportMode::Petscii) {
    PetsciiOptions& o = pic.petsciiOptions;
    o.colors = pic.colors;
    o.background = pic.background;
    // Scales the detail setting to 0..1: a detail equal to kImportDetailMax gives 1.0, half of it
    // gives 0.5.
    o.detail = static_cast<float>(pic.detail) / kImportDetailMax;
    PetsciiConverter& pc = pic.petsciiConverter;
    pc.SetPalette(rgb);
    pc.SetCharset(m, o.charset);
    pc.Convert(resized, o);
    result = pc.Preview();
  } else {
    // The shared background is a multicolour notion; hires chooses freely.
    const int background = pic.mode == ImportMode::Multicolor ? pic.background : -1;
    pic.colorReducer.Reduce(resized, outW, pic.colors, pic.dither, background);
    result = pic.colorReducer.Preview();
  }
  pic.resultPreview = {std::move(result), outW, kReduceHeight};
  pic.dirty = false;
  return true;
}

// The mode chooses which converter's last result goes into memory; PETSCII output goes to the
// charset named in its options.
void StoreImportPicture(const ImportPicture& pic, Machine& m) {
  if (pic.mode == ImportMode::Petscii)
    pic.petsciiConverter.Store(m, pic.petsciiOptions.charset);
  else
    pic.colorReducer.Store(m);
}

// ---- Bitmap-to-charset dialog ----------------------------------------------

int FirstUsableCharsetSlot(const Machine& m) {
  // The first slot with no problem text; when every slot has one, slot 0 is returned anyway.
  for (int s = 0; s < kCharsetSlots; ++s)
    if (CharsetSlotProblem(m, s).empty()) return s;
  return 0;
}

std::string CharsetSlotPreview(const Machine& m, int slot) {
  const uint32_t a = charsetSlotAddr(m, slot);
  char text[kSlotTextSize];
  // Slots are shown counting from one with an inclusive end: a slot at $2000 with a size of $800
  // reads "1: $2000-$27FF".
  std::snprintf(text, sizeof text, "%d: $%04X-$%04X", slot + 1, a, a + kCharsetSize - 1);
  return text;
}

std::string CharsetSlotRow(const Machine& m, int slot) {
  const std::string problem = CharsetSlotProblem(m, slot);
  const uint32_t a = charsetSlotAddr(m, slot);
  char text[kSlotTextSize];
  // The problem follows after a dash only when there is one, so a usable slot shows just its
  // range.
  std::snprintf(text, sizeof text, "%d: $%04X-$%04X%s%s", slot + 1, a, a + kCharsetSize - 1,
                problem.empty() ? "" : "  - ", problem.c_str());
  return text;
}

std::string CharsetDoneText(const CharsetConvertResult& r) {
  char text[kDoneTextSize];
  std::snprintf(text, sizeof text,
                "Done: %d different cells, %d characters used.\n%d cells use a similar character.\n%d cells had "
                "colors that don't fit the text mode.",
                r.differentCells, r.charsUsed, r.similarCells, r.misfitCells);
  return text;
}

std::string CharsetMatrixText(const Machine& m) {
  char text[kSlotTextSize];
  std::snprintf(text, sizeof text, "The video matrix stays at $%04X. Color memory is rewritten.", m.screenAddr());
  return text;
}
