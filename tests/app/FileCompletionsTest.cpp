// File actions once a file is chosen, without the App: the exact messages
// (hex numbers, exclusive ends), the undo steps they take, the sprite and
// character-set edge cases, the PNG and executable exports and the
// dropped-file rules.
#include "app/FileCompletions.h"

#include "core/FileFormats.h"
#include "core/Vic.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Actions::Message;

// Each test starts from a reset machine, so the state the cases rely on holds before each one:
// text mode and, as the charset test asserts, the ROM font in bank 0.
Machine freshMachine() {
  Machine m;
  m.reset();
  return m;
}

// Builds a PRG image: the load address low byte first, then the data. For example, prg(0xC000, {1,
// 2, 3}) gives {$00, $C0, 1, 2, 3}.
Bytes prg(uint16_t address, const Bytes& data) {
  Bytes b(data.size() + 2);
  b[0] = static_cast<uint8_t>(address & 0xFF);
  b[1] = static_cast<uint8_t>(address >> 8);
  std::copy(data.begin(), data.end(), b.begin() + 2);
  return b;
}

// Byte i is i * 13 + seed, cut to 8 bits, so pattern(3, 5) is {5, 18, 31}. Different seeds give
// different files, which lets a test tell which bytes landed where.
Bytes pattern(size_t count, int seed) {
  Bytes b(count);
  for (size_t i = 0; i < count; ++i) b[i] = static_cast<uint8_t>(i * 13 + seed);
  return b;
}

// Returns "" when no step was taken, so a label check fails cleanly instead of calling back() on
// an empty list.
std::string lastLabel(const UndoBuffer& u) { return u.undoItems.empty() ? "" : u.undoItems.back().description; }

TEST(FileCompletionsTest, FilterListsEndWithAllFiles) {
  const auto all = Actions::imageFormatFilters(-1);
  // Two rows beyond the formats: "All image formats" first and "All files" last.
  ASSERT_EQ(all.size(), static_cast<size_t>(FileFormats::count() + 2));
  EXPECT_EQ(all.front().name, "All image formats");
  size_t extCount = 0;
  for (int i = 0; i < FileFormats::count(); ++i) extCount += FileFormats::extensions(i).size();
  EXPECT_EQ(all.front().exts.size(), extCount);  // repeats such as "raw" stay
  EXPECT_EQ(all[1].name, "Koala Image");
  EXPECT_EQ(all.back().name, "All files");
  EXPECT_TRUE(all.back().exts.empty());

  // Asking for a single row gives that format plus "All files"; the assertions show that row 8 is
  // Doodle.
  const auto one = Actions::imageFormatFilters(8);
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one[0].name, "Doodle");
  EXPECT_EQ(one[0].exts, std::vector<std::string>{"dd"});
  EXPECT_EQ(one[1].name, "All files");

  const auto sprites = Actions::spriteFilters();
  ASSERT_EQ(sprites.size(), 2u);
  EXPECT_EQ(sprites[0].name, "Sprite files (*.prg;*.bin;*.spr;*.raw)");
  EXPECT_EQ(Actions::charsetFilters()[0].exts, (std::vector<std::string>{"prg", "bin", "chr", "64c", "raw"}));
}

TEST(FileCompletionsTest, MemoryLoadReportsHexCountAndExclusiveEnd) {
  Machine m = freshMachine();
  UndoBuffer undo(m);
  const Bytes before(m.ram.begin(), m.ram.end());
  const uint8_t border = m.vicRegs[kRegBorder];

  // The count is four hex digits and the end is exclusive: $C000 + 3 = $C003.
  EXPECT_EQ(Actions::completeLoadMemory(m, undo, prg(0xC000, {1, 2, 3})),
            (Message{"Success!", "$0003 bytes read from $C000 to $C003"}));
  EXPECT_EQ(m.ram[0xC002], 3);
  ASSERT_EQ(undo.undoItems.size(), 1u);
  EXPECT_EQ(lastLabel(undo), "load memory");

  // The step covers all 64 KB and the registers.
  m.vicRegs[kRegBorder] = border ^ 1;
  // The border was changed after the load, yet undo brings back its old value. The step snapshot
  // therefore restores the registers as well as RAM.
  undo.MakeUndo();
  EXPECT_EQ(Bytes(m.ram.begin(), m.ram.end()), before);
  EXPECT_EQ(m.vicRegs[kRegBorder], border);

  // A bare load address reads nothing but is a valid PRG.
  EXPECT_EQ(Actions::completeLoadMemory(m, undo, prg(0xC000, {})),
            (Message{"Success!", "$0000 bytes read from $C000 to $C000"}));
  // Data running past $FFFF is clipped; the end is $10000.
  EXPECT_EQ(Actions::completeLoadMemory(m, undo, prg(0xFFFE, {9, 9, 9})).text,
            "$0002 bytes read from $FFFE to $10000");
}

TEST(FileCompletionsTest, PrgShorterThanItsAddressIsAnError) {
  // An empty file and a one-byte file are both shorter than the two-byte load address.
  for (const Bytes& file : {Bytes{}, Bytes{0x00}}) {
    Machine m = freshMachine();
    UndoBuffer undo(m);
    const Bytes before(m.ram.begin(), m.ram.end());
    EXPECT_EQ(Actions::completeLoadMemory(m, undo, file), (Message{"Error", "Couldn't load the file!"}));
    EXPECT_EQ(Bytes(m.ram.begin(), m.ram.end()), before);
    EXPECT_EQ(undo.undoItems.size(), 1u);  // taken before the load, as always
  }
}

TEST(FileCompletionsTest, SaveAreaMessageClipsAtTheTopOfMemory) {
  // 1000 bytes is $03E8, and $D800 + $03E8 = $DBE8.
  EXPECT_EQ(Actions::saveAreaMessage(0xD800, 1000), (Message{"Success!", "$03E8 bytes saved from $D800 to $DBE8"}));
  // $FF00 + $200 would reach $10100. Both the message and the saved file are clipped to $10000,
  // which leaves $100 bytes after the two address bytes.
  EXPECT_EQ(Actions::saveAreaMessage(0xFF00, 0x200).text, "$0100 bytes saved from $FF00 to $10000");
  Machine m = freshMachine();
  EXPECT_EQ(FileFormats::savePrg(m, 0xFF00, 0x200).size(), 2u + 0x100);
}

TEST(FileCompletionsTest, ImageLoadByExtensionOrByChosenRow) {
  Machine m = freshMachine();
  UndoBuffer undo(m);
  // A two-byte address plus 10001 bytes makes a 10003-byte Koala file.
  Bytes koala = prg(FileFormats::kKoalaLoadAddress, pattern(10001, 3));
  // An empty Outcome means success. The upper-case ".KOA" still selects the Koala row.
  EXPECT_FALSE(Actions::completeLoadImage(m, undo, -1, "/tmp/picture.KOA", koala));
  EXPECT_EQ(m.gfxMode(), kModeMultiBitmap);
  // The background register comes from the file's last byte.
  EXPECT_EQ(m.vicRegs[kRegBg0], koala.back());
  EXPECT_EQ(lastLabel(undo), "load image");

  // An unknown extension with no chosen row is refused before any load, so the undo count stays at
  // 1.
  EXPECT_EQ(Actions::completeLoadImage(m, undo, -1, "picture.xyz", koala),
            (Message{"Error", "Couldn't determine file format!"}));
  EXPECT_EQ(undo.undoItems.size(), 1u);

  // The Doodle row read through "All files" ignores the extension.
  Machine byRow = freshMachine();
  Machine reference = freshMachine();
  UndoBuffer undo2(byRow);
  const Bytes doodle = prg(FileFormats::kDoodleLoadAddress, pattern(9024, 5));
  const int doodleRow = FileFormats::findByExtension("dd");
  // The chosen row wins over the ".koa" name. The result must match a direct FileFormats::load of
  // that same row.
  EXPECT_FALSE(Actions::completeLoadImage(byRow, undo2, doodleRow, "x.koa", doodle));
  ASSERT_TRUE(FileFormats::load(reference, doodleRow, doodle));
  EXPECT_EQ(byRow.ram, reference.ram);
  EXPECT_EQ(byRow.vicRegs, reference.vicRegs);

  // Koala and RAW loads that fail now say so; the undo step stays.
  for (const char* ext : {"koa", "raw"}) {
    Machine f = freshMachine();
    UndoBuffer u(f);
    // These failures keep their undo step, unlike the charset refusal further down, which takes
    // none.
    EXPECT_EQ(Actions::completeLoadImage(f, u, FileFormats::findByExtension(ext), "empty", {}),
              (Message{"Error", "Couldn't load the file!"}));
    EXPECT_EQ(u.undoItems.size(), 1u);
  }
}

TEST(FileCompletionsTest, ProjectLoadChangesNothingOnError) {
  Machine source = freshMachine();
  source.ram[0x1234] = 0x56;
  const Bytes file = source.saveProject();

  Machine m = freshMachine();
  const Bytes before(m.ram.begin(), m.ram.end());
  // 100 zero bytes are not a project: the load reports an error with some text and leaves RAM
  // untouched.
  const Actions::Outcome bad = Actions::completeLoadProject(m, Bytes(100, 0));
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->title, "Error");
  EXPECT_FALSE(bad->text.empty());
  EXPECT_EQ(Bytes(m.ram.begin(), m.ram.end()), before);

  // An image written by saveProject loads back with its bytes.
  EXPECT_FALSE(Actions::completeLoadProject(m, file));
  EXPECT_EQ(m.ram[0x1234], 0x56);
}

TEST(FileCompletionsTest, RawSpriteLoadCountsBlocksAndClipsAtTheTop) {
  struct Case {
    size_t size;
    const char* text;
  };
  // Sprites are counted in 64-byte blocks, rounded up: 65 bytes makes 2 sprites and 0 bytes makes
  // 0. Sprite 13 in bank 0 sits at 13 * 64 = $0340.
  for (const Case& c : {Case{64, "1 sprite loaded to $0340 (sprite $0D)"},
                        Case{65, "2 sprites loaded to $0340 (sprite $0D)"},
                        Case{0, "0 sprites loaded to $0340 (sprite $0D)"}}) {
    Machine m = freshMachine();
    UndoBuffer undo(m);
    int current = 13;
    EXPECT_EQ(Actions::completeLoadSprites(m, undo, current, "s.spr", pattern(c.size, 1)),
              (Message{"Load sprites", c.text}));
    // A raw load writes to the current sprite and leaves the selection where it was.
    EXPECT_EQ(current, 13);
    if (c.size) {
      EXPECT_EQ(m.ram[0x340 + c.size - 1], pattern(c.size, 1).back());
    }
  }

  // Block 255 of bank 3 is the last 64 bytes of memory.
  Machine m = freshMachine();
  // In bank 3 ($C000), sprite 255 is at $C000 + 255 * 64 = $FFC0. Of the 200 bytes, only 64 fit
  // below $10000, so one sprite is reported and byte 63 lands at $FFFF.
  m.bank = 3;
  UndoBuffer undo(m);
  int current = 255;
  const Bytes before(m.ram.begin(), m.ram.end());
  EXPECT_EQ(Actions::completeLoadSprites(m, undo, current, "big.bin", pattern(200, 7)),
            (Message{"Load sprites", "1 sprite loaded to $FFC0 (sprite $FF)"}));
  EXPECT_EQ(m.ram[0xFFFF], pattern(200, 7)[63]);
  EXPECT_EQ(lastLabel(undo), "load sprites");
  undo.MakeUndo();
  EXPECT_EQ(Bytes(m.ram.begin(), m.ram.end()), before);
}

// A PRG sprite file goes to its own address. $2000 / 64 = $80, and the current sprite moves to
// that first block.
TEST(FileCompletionsTest, PrgSpriteLoadPicksItsFirstBlock) {
  Machine m = freshMachine();
  UndoBuffer undo(m);
  int current = 13;
  EXPECT_EQ(Actions::completeLoadSprites(m, undo, current, "s.PRG", prg(0x2000, pattern(64, 2))),
            (Message{"Load sprites", "$0040 bytes read from $2000 to $2040\n(sprite $80 - $80)"}));
  EXPECT_EQ(current, 0x80);
  EXPECT_EQ(lastLabel(undo), "load sprites");

  // $3FC0 / 64 = $FF is the first sprite. The 130 bytes run to $4041, one block past the top of
  // bank 0, and the message numbers that last block $01.
  EXPECT_EQ(Actions::completeLoadSprites(m, undo, current, "s.prg", prg(0x3FC0, pattern(130, 2))).text,
            "$0082 bytes read from $3FC0 to $4042\n(sprite $FF - $01)");
  EXPECT_EQ(current, 0xFF);

  // Bank 1 covers $4000 to $7FFF, so a load at $2000 is reported as outside it, and the current
  // sprite stays at 13.
  m.bank = 1;
  current = 13;
  EXPECT_EQ(Actions::completeLoadSprites(m, undo, current, "s.prg", prg(0x2000, pattern(64, 2))).text,
            "$0040 bytes read from $2000 to $2040\n(outside the current VIC bank)");
  EXPECT_EQ(current, 13);

  // A one-byte file has no full load address: the load fails and the selection is kept.
  EXPECT_EQ(Actions::completeLoadSprites(m, undo, current, "s.prg", {0x40}),
            (Message{"Error", "Couldn't load the file!"}));
  EXPECT_EQ(current, 13);
}

TEST(FileCompletionsTest, CharsetLoadRefusesTheRomFont) {
  Machine m = freshMachine();  // $D018 = $14: the ROM font in bank 0
  ASSERT_TRUE(m.charsetIsRom());
  UndoBuffer undo(m);
  const Bytes before(m.ram.begin(), m.ram.end());
  // With the font in ROM, a raw set has nowhere to go. The load is refused before any undo step is
  // taken, and RAM is unchanged.
  EXPECT_EQ(Actions::completeLoadCharset(m, undo, "font.chr", pattern(2048, 1)),
            (Message{"Load charset", "The current charset is ROM. Select a RAM charset bank first."}));
  EXPECT_EQ(Bytes(m.ram.begin(), m.ram.end()), before);
  EXPECT_TRUE(undo.undoItems.empty());

  // A PRG goes to its own address whatever the registers say.
  EXPECT_EQ(Actions::completeLoadCharset(m, undo, "font.64C", prg(0x3800, {1, 2, 3})),
            (Message{"Load charset", "$0003 bytes read from $3800 to $3803"}));
  // The PRG load at $3800 succeeds even though the font is ROM, and it records a step.
  EXPECT_EQ(lastLabel(undo), "load charset");
}

TEST(FileCompletionsTest, RawCharsetLoadFillsAtMost2048Bytes) {
  Machine m = freshMachine();
  m.vicRegs[kRegMemPtr] = 0x1C;  // character set at $3000
  m.ram[0x3800] = 0xEE;
  UndoBuffer undo(m);
  const Bytes font = pattern(3000, 9);
  // Only the first 2048 of the 3000 bytes are used, filling $3000 to $37FF. The byte at $3800
  // keeps its $EE.
  EXPECT_FALSE(Actions::completeLoadCharset(m, undo, "font.bin", font));
  EXPECT_EQ(m.ram[0x3000], font[0]);
  EXPECT_EQ(m.ram[0x37FF], font[2047]);
  EXPECT_EQ(m.ram[0x3800], 0xEE);
  EXPECT_EQ(lastLabel(undo), "load charset");
  undo.MakeUndo();
  // Undo gives back the reset machine's zero at $3000.
  EXPECT_EQ(m.ram[0x3000], 0);
}

// A character set in PRG form is read whole, its load address and all
// 2048 bytes of the set, and loads to that address.
TEST(FileCompletionsTest, CharsetPrgIsReadWhole) {
  // The file goes through a real read with the Charset read limit, so the limit is tested too. It
  // must let all 2 + 2048 bytes through, and the $0800 count in the message shows none were cut.
  const std::string path = ::testing::TempDir() + "tilvox_font.64c";
  const Bytes file = prg(0x3000, pattern(2048, 5));
  ASSERT_TRUE(Platform::writeFile(path, file));
  Bytes read;
  ASSERT_TRUE(Platform::readFile(path, read, Actions::readLimit(Actions::LoadKind::Charset)(path)));
  Machine m = freshMachine();
  UndoBuffer undo(m);
  EXPECT_EQ(Actions::completeLoadCharset(m, undo, path, read),
            (Message{"Load charset", "$0800 bytes read from $3000 to $3800"}));
  EXPECT_TRUE(std::equal(file.begin() + 2, file.end(), m.ram.begin() + 0x3000));
}

TEST(FileCompletionsTest, SpriteSaveRanges) {
  Machine m = freshMachine();
  // A last sprite before the first one gives a length of zero or less, which the save path treats
  // as nothing to save.
  EXPECT_LE(Actions::spriteRange(m, 10, 9).length, 0);
  // Sprites $80 and $81 in bank 0 start at $80 * 64 = $2000 and span 2 * 64 = 128 bytes.
  const Actions::SpriteRange two = Actions::spriteRange(m, 0x80, 0x81);
  EXPECT_EQ(two.start, 0x2000);
  EXPECT_EQ(two.length, 128);
  m.bank = 3;
  const Actions::SpriteRange top = Actions::spriteRange(m, 255, 255);
  EXPECT_EQ(top.start, 0xFFC0);
  EXPECT_EQ(top.length, 64);
  EXPECT_EQ(Actions::memoryBytes(m, top.start, top.length).size(), 64u);
  // memoryBytes stops at the top of memory: 128 bytes asked for from $FFC0 gives 64.
  EXPECT_EQ(Actions::memoryBytes(m, 0xFFC0, 128).size(), 64u);
}

TEST(FileCompletionsTest, PngExportDecodesToTheScreen) {
  Machine m = freshMachine();
  m.setGfxMode(kModeHires);
  const uint32_t bitmap = m.bitmapAddr();
  const uint32_t screen = m.screenAddr();
  std::fill_n(m.ram.begin() + bitmap, kBitmapSize, 0);
  // The colour byte $16 gives white (1) to set bits from its high nibble and blue (6) to clear
  // bits from its low nibble.
  std::fill_n(m.ram.begin() + screen, kScreenCells, 0x16);  // set bits white, clear bits blue
  m.ram[bitmap] = 0x80;             // pixel (0, 0)
  m.ram[bitmap + 39 * 8 + 7] = 0x01;  // pixel (319, 7)
  // The last cell's $20 gives red (2) to set bits and black (0) to clear ones.
  m.ram[screen + 999] = 0x20;       // last cell: set red, clear black
  m.ram[bitmap + 999 * 8 + 7] = 0x01;  // pixel (319, 199)
  Palette pal;

  const Bytes png = Actions::encodeScreenPng(m, pal);
  int w = 0, h = 0, n = 0;
  // Four channels are requested. n reports the file's own channel count, so checking n == 4 shows
  // the PNG itself is RGBA.
  stbi_uc* px = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &n, 4);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
  EXPECT_EQ(n, 4);
  // A pixel matches when its RGB equals the palette entry and its alpha is fully opaque.
  auto rgba = [&](int x, int y, int color) {
    const stbi_uc* p = px + (y * 320 + x) * 4;
    return p[0] == pal.rgb[color][0] && p[1] == pal.rgb[color][1] && p[2] == pal.rgb[color][2] && p[3] == 255;
  };
  EXPECT_TRUE(rgba(0, 0, 1));
  EXPECT_TRUE(rgba(1, 0, 6));
  EXPECT_TRUE(rgba(319, 7, 1));
  // Pixel (319, 199) is bit 0 of row 7 in cell 999, which is set, so it shows red. Its clear
  // neighbour at x = 318 shows black.
  EXPECT_TRUE(rgba(319, 199, 2));
  EXPECT_TRUE(rgba(318, 199, 0));
  stbi_image_free(px);
}

TEST(FileCompletionsTest, ExecutablePatchesTheViewerAndAppendsThePicture) {
  Machine m = freshMachine();
  m.setGfxMode(kModeMultiBitmap);
  m.vicRegs[kRegBorder] = 2;
  m.vicRegs[kRegBg0] = 3;
  m.vicRegs[kRegBg1] = 4;
  m.vicRegs[kRegBg2] = 5;
  for (size_t i = 0; i < m.ram.size(); ++i) m.ram[i] = static_cast<uint8_t>(i ^ (i >> 8));
  const Bytes viewer = pattern(70, 100);
  ASSERT_NE(viewer[69], 0);

  // The picture added after the viewer is 8192 bitmap bytes, 1024 screen bytes and 1024 colour-RAM
  // bytes from $D800, 10240 bytes in all.
  const Bytes exe = Actions::buildExecutable(m, viewer);
  ASSERT_EQ(exe.size(), 70u + 10240u);
  // The border and the three background colours are patched into viewer offsets 23, 28, 33 and 38.
  // The bytes between them, such as offset 22, keep the viewer's own values.
  EXPECT_EQ(exe[23], 2);
  EXPECT_EQ(exe[28], 3);
  EXPECT_EQ(exe[33], 4);
  EXPECT_EQ(exe[38], 5);
  // In multicolour bitmap mode, viewer byte 69 keeps its value. After switching to hires, the test
  // expects it to be 0.
  EXPECT_EQ(exe[69], viewer[69]);
  EXPECT_EQ(exe[22], viewer[22]);
  EXPECT_TRUE(std::equal(exe.begin() + 70, exe.begin() + 70 + 8192, m.ram.begin() + m.bitmapAddr()));
  EXPECT_TRUE(std::equal(exe.begin() + 70 + 8192, exe.begin() + 70 + 9216, m.ram.begin() + m.screenAddr()));
  EXPECT_TRUE(std::equal(exe.begin() + 70 + 9216, exe.end(), m.ram.begin() + 0xD800));

  m.setGfxMode(kModeHires);
  EXPECT_EQ(Actions::buildExecutable(m, viewer)[69], 0);

  EXPECT_FALSE(Actions::executableRefusal(m, true, viewer));
  const Message missing{"Error", "Tilvox is missing the file \"bmpview.prg\".\nOperation could not be completed."};
  EXPECT_EQ(Actions::executableRefusal(m, false, {}), missing);
  // A 69-byte viewer is reported as missing, because the patch writes offset 69 and so needs at
  // least 70 bytes.
  EXPECT_EQ(Actions::executableRefusal(m, true, pattern(69, 1)), missing);
  // The viewer shipped in the assets is long enough to be patched.
  Bytes shipped;
  const bool read = Platform::readFile(std::string(TILVOX_TEST_ASSET_DIR) + "/" + Actions::kViewerAsset, shipped);
  EXPECT_FALSE(Actions::executableRefusal(m, read, shipped));

  m.setGfxMode(kModeText);
  EXPECT_EQ(Actions::executableRefusal(m, true, viewer),
            (Message{"Sorry", "Text modes can not yet be saved as executables."}));
  // In text mode a missing viewer still gives the missing-file error rather than the "Sorry"
  // refusal.
  EXPECT_EQ(Actions::executableRefusal(m, false, {}), missing);
}

TEST(FileCompletionsTest, DropDispatchOrder) {
  using Actions::DropAction;
  auto action = [](const std::string& path, size_t size) {
    return Actions::dropAction(FileIO::extension(path), size);
  };
  EXPECT_EQ(action("/x/disk.D64", 0), DropAction::MountDisk);
  for (const char* p : {"Image.PNG", "title.JPEG", "x.psd", "a.gif", "a.bmp", "a.tga", "a.jpg"})
    EXPECT_EQ(action(p, 100), DropAction::ImportPicture) << p;
  EXPECT_EQ(action("work.tpr", 5), DropAction::Project);
  for (const char* p : {"a.asm", "a.a65", "a.src", "a.S"}) EXPECT_EQ(action(p, 1), DropAction::AssemblerSource) << p;
  // A .raw file of 64000 bytes is still taken as a picture format.
  EXPECT_EQ(action("pic.raw", 64000), DropAction::PictureFormat);  // never sprites or a font
  EXPECT_EQ(action("pic.koa", 1), DropAction::PictureFormat);
  // With an unrecognised extension, a 3-byte file is taken as a PRG, while a 2-byte file is
  // Unknown. A .prg file is a PRG even when empty.
  EXPECT_EQ(action("x.webp", 3), DropAction::Prg);
  EXPECT_EQ(action("x.webp", 2), DropAction::Unknown);
  EXPECT_EQ(action("noext", 2), DropAction::Unknown);
  EXPECT_EQ(action("x.prg", 2), DropAction::Prg);
  EXPECT_EQ(action("x.prg", 0), DropAction::Prg);
}

TEST(FileCompletionsTest, DroppedDiskGoesToTheFirstFreeDrive) {
  DiskDrive drives[4];  // devices 8-11
  EXPECT_EQ(Actions::dropDrive(drives, 4), 0);
  drives[0].mode = DriveMode::Image;
  drives[1].mode = DriveMode::Directory;
  // A drive in Directory mode counts as busy just as an Image drive does, so device 10 is the
  // first free one.
  EXPECT_EQ(Actions::dropDrive(drives, 4), 2);  // device 10
  drives[2].mode = DriveMode::Image;
  drives[3].mode = DriveMode::Image;
  // With every drive busy, a drop falls back to drive 0 and replaces its disk.
  EXPECT_EQ(Actions::dropDrive(drives, 4), 0);  // all busy: device 8
}

TEST(FileCompletionsTest, DroppedFilesLoad) {
  Machine m = freshMachine();
  UndoBuffer undo(m);
  // A dropped PRG's message starts with the file name and a newline, and its undo step is the same
  // "load memory" one as the dialog load.
  EXPECT_EQ(Actions::completeDropPrg(m, undo, "x.prg", prg(0x0801, {})),
            (Message{"Success!", "x.prg:\n$0000 bytes read from $0801 to $0801"}));
  EXPECT_EQ(lastLabel(undo), "load memory");
  for (const Bytes& file : {Bytes{}, Bytes{1}})
    EXPECT_EQ(Actions::completeDropPrg(m, undo, "x.prg", file), (Message{"Error", "Couldn't load the file!"}));

  // A very long name cuts the text to its first 159 characters.
  const std::string longName(200, 'n');
  // The 200-character name alone passes the limit, so the cut text is just its first 159
  // characters.
  EXPECT_EQ(Actions::completeDropPrg(m, undo, longName, prg(0xC000, {1})).text, longName.substr(0, 159));

  // pic.raw is the 8-bit RAW row, not the 4-bit one listed after it.
  const Bytes raw = pattern(64000, 4);
  Machine dropped = freshMachine();
  Machine reference = freshMachine();
  UndoBuffer u(dropped);
  EXPECT_FALSE(Actions::completeDropPicture(dropped, u, "pic.raw", raw));
  // Row 3 is the RAW row the drop must match, and the next line confirms that it is the 8-bit one.
  ASSERT_TRUE(FileFormats::load(reference, 3, raw));
  EXPECT_EQ(FileFormats::name(3), "RAW 8 bit");
  EXPECT_EQ(dropped.ram, reference.ram);
  EXPECT_EQ(lastLabel(u), "load image");

  // A two-byte Koala file fails, and the error names the file.
  EXPECT_EQ(Actions::completeDropPicture(dropped, u, "p.koa", Bytes{0, 0x60}),
            (Message{"Error", "Couldn't load p.koa"}));
}

}  // namespace

namespace {

// The PNG decoded as RGBA words in the renderer's layout (red in the low byte).
std::vector<uint32_t> decodePng(const Bytes& png) {
  int w = 0, h = 0, n = 0;
  stbi_uc* px = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &n, 4);
  // Any decode failure or wrong size gives an empty vector, so the size assertion below fails
  // instead of reading out of bounds.
  if (!px || w != kDisplayWidth || h != kDisplayHeight || n != 4) {
    if (px) stbi_image_free(px);
    return {};
  }
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  // Red goes in bits 0-7, green in 8-15, blue in 16-23 and alpha in 24-31, so the result compares
  // directly with the words renderScreen writes.
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = px[i * 4] | (uint32_t(px[i * 4 + 1]) << 8) | (uint32_t(px[i * 4 + 2]) << 16) |
             (uint32_t(px[i * 4 + 3]) << 24);
  stbi_image_free(px);
  return out;
}

TEST(FileCompletionsTest, PngExportShowsEveryGraphicsMode) {
  Palette pal;
  pal.set(3);  // any preset: the export follows the palette it is given
  auto at = [&](const std::vector<uint32_t>& px, int x, int y) { return px[static_cast<size_t>(y) * 320 + x]; };
  auto word = [&](int colour) { return Vic::paletteWord(pal, colour); };

  for (int mode = kModeText; mode <= kModeMultiBitmap; ++mode) {
    Machine m = freshMachine();
    // Every byte gets a spread-out value, so the full-screen comparison with renderScreen covers
    // many different cells.
    for (size_t i = 0; i < m.ram.size(); ++i) m.ram[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    m.setGfxMode(mode);
    const bool bitmap = mode == kModeHires || mode == kModeMultiBitmap;
    // $18 puts the bitmap at $2000, and $1C puts the font at $3000. Both keep the video matrix at
    // $0400.
    m.vicRegs[kRegMemPtr] = bitmap ? 0x18 : 0x1C;  // video matrix $0400; bitmap $2000 or font $3000
    m.vicRegs[kRegBg0] = 6;
    m.vicRegs[kRegBg1] = 7;
    m.vicRegs[kRegBg2] = 8;
    m.vicRegs[kRegBg3] = 9;
    // The first cell, worded for each mode: pixel pairs 00, 01, 10, 11.
    m.ram[0x0400] = mode == kModeExtBgText ? 0x41 : (bitmap ? 0x23 : 0x01);
    m.ram[0xD800] = mode == kModeMultiText ? 0x0D : 0x04;
    // $1B is binary 00 01 10 11, one pixel pair of each kind. Character 1's first row is at $3000
    // + 1 * 8 = $3008.
    m.ram[bitmap ? 0x2000 : 0x3008] = 0x1B;

    const std::vector<uint32_t> png = decodePng(Actions::encodeScreenPng(m, pal));
    ASSERT_EQ(png.size(), 320u * 200u) << mode;
    std::vector<uint32_t> screen(320 * 200, 0);
    // The export must equal the screen renderer's output pixel for pixel, with the same palette.
    Vic::renderScreen(m, pal, screen.data(), 320);
    EXPECT_EQ(png, screen) << mode;

    switch (mode) {
      // In $1B, pixel 0 is bit 7 = 0, which shows background 6. Pixel 3 is bit 4 = 1, which takes
      // the cell colour 4.
      case kModeText:  // set bits in the cell's colour, clear ones in $D021
        EXPECT_EQ(at(png, 0, 0), word(6));
        EXPECT_EQ(at(png, 3, 0), word(4));
        break;
      // Colour RAM $0D has bit 3 set, which turns on multicolour. Pair 11 takes $0D & 7 = 5, and
      // pairs 00, 01 and 10 take backgrounds 6, 7 and 8.
      case kModeMultiText:
        EXPECT_EQ(at(png, 0, 0), word(6));
        EXPECT_EQ(at(png, 2, 0), word(7));
        EXPECT_EQ(at(png, 4, 0), word(8));
        EXPECT_EQ(at(png, 6, 0), word(5));
        break;
      case kModeExtBgText:  // screen code $41: font character 1 on $D022
        EXPECT_EQ(at(png, 0, 0), word(7));
        EXPECT_EQ(at(png, 3, 0), word(4));
        break;
      // In the cell byte $23, pixel 0 is clear and takes the low nibble 3, while pixel 3 is set
      // and takes the high nibble 2.
      case kModeHires:  // set bits in the high nibble, clear ones in the low
        EXPECT_EQ(at(png, 0, 0), word(3));
        EXPECT_EQ(at(png, 3, 0), word(2));
        break;
      // The pairs map to 00 → background 6, 01 → high nibble 2, 10 → low nibble 3 and 11 → colour
      // RAM 4.
      case kModeMultiBitmap:
        EXPECT_EQ(at(png, 0, 0), word(6));
        EXPECT_EQ(at(png, 2, 0), word(2));
        EXPECT_EQ(at(png, 4, 0), word(3));
        EXPECT_EQ(at(png, 6, 0), word(4));
        break;
    }
  }
}

}  // namespace
