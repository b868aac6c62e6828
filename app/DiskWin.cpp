// The "Mount disk" window and the rules behind its buttons. All disk work
// is the drive's; loads go through FileFormats and App::change.
#include "app/DiskWin.h"

#include "app/App.h"
#include "app/Theme.h"
#include "app/Widgets.h"
#include "core/Ascii.h"
#include "core/FileFormats.h"
#include "core/FileUtil.h"
#include "disk/DriveMounts.h"
#include "platform/FileDialog.h"

#include <imgui.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr float kWindowWidth = 560;  // first use, grown with the interface scale
constexpr float kWindowHeight = 520;
constexpr float kNewDiskButtonWidth = 100;  // the new-disk pop-up's buttons
constexpr float kBlocksColumnWidth = 50;
constexpr float kTypeColumnWidth = 40;
// The space kept below the file listing for the load and save rows, counted in frame heights. In
// fileTable, with 400 pixels free and 25-pixel lines, the table gets 400 − 137.5 = 262.5 pixels.
constexpr float kFrameLinesBelowTable = 5.5f;
// The listing keeps this many rows (and its header) where the window is
// too low for them; the window scrolls instead.
constexpr int kMinTableRows = 3;
constexpr float kFormatComboWidth = 200;
constexpr float kSaveNameWidth = 150;
constexpr float kAddressFieldWidth = 56;
const ImVec4 kDamageColor(0.7f, 0.3f, 0.0f, 1.0f);  // the colour of other windows' warnings

// The D64 filter comes first, then "All files", whose empty extension list matches any file.
std::vector<FileIO::Filter> imageFilters() { return {{"D64 image (*.d64)", {"d64"}}, {"All files", {}}}; }

// An empty outcome means the step succeeded and shows nothing; only a message opens a dialog.
void show(App& app, const Actions::Outcome& outcome) {
  if (outcome) app.message(outcome->title, outcome->text);
}

}  // namespace

// Each preset is an end-exclusive range taken from the machine's addresses at call time. Only
// colour memory has a fixed start, because it does not follow the bitmap, screen or charset
// addresses. An enum value that no case handles yields a default SaveRange.
SaveRange presetRange(const Machine& m, RangePreset preset) {
  switch (preset) {
    case RangePreset::Bitmap: {
      const int start = static_cast<int>(m.bitmapAddr());
      return {start, start + kBitmapSize};
    }
    case RangePreset::VideoMatrix: {
      const int start = static_cast<int>(m.screenAddr());
      return {start, start + kScreenCells};
    }
    case RangePreset::ColorMemory: return {kColorRam, kColorRam + kScreenCells};
    case RangePreset::Charset: {
      const int start = static_cast<int>(m.charsetAddr());
      return {start, start + kCharsetSize};
    }
  }
  return {};
}

Actions::Outcome mountImageFromWindow(App& app, int drive, const std::string& path) {
  // The failure text is the drive's error as it stands after the mount attempt.
  if (mountImageOn(app.drives, kDriveCount, drive, path)) return std::nullopt;
  return Actions::Message{"Error", "Could not mount D64-file: " + app.drives[drive].error};
}

// A read failure leaves the machine untouched and reports the drive's error. Otherwise the PRG
// loads inside one undo step of kind All. The lambda fills count and address by reference, so the
// text is built after change returns. For example, $1F40 bytes at $2000 give "$1F40 bytes written
// from $2000 to $3F40".
Actions::Message loadFileFromDisk(App& app, DiskDrive& drive, int row) {
  std::vector<unsigned char> bytes;
  if (!drive.readFile(row, bytes)) return {"Error", drive.error};
  int address = 0;
  int count = 0;
  app.change(UndoStep::of(UndoKind::All, kLoadFileLabel),
             [&] { count = FileFormats::loadPrg(app.machine, bytes, address); });
  char text[Actions::kMessageBufSize];
  std::snprintf(text, sizeof text, "$%04X bytes written from $%04X to $%04X", count, address, address + count);
  return {"Info", text};
}

// format is an index into FileFormats. The outcome is empty when the load succeeded and a message
// when the read or the load failed.
Actions::Outcome loadImageFromDisk(App& app, DiskDrive& drive, int row, int format) {
  std::vector<unsigned char> bytes;
  if (!drive.readFile(row, bytes)) return Actions::Message{"Error", drive.error};
  bool loaded = false;
  app.change(UndoStep::of(UndoKind::All, kLoadImageLabel),
             [&] { loaded = FileFormats::load(app.machine, format, bytes); });
  if (loaded) return std::nullopt;
  return Actions::Message{"Error", "Error"};
}

// end is exclusive, so start $2000 and end $3F40 write $1F40 bytes. Equal addresses are refused
// too. The name is uppercased before it reaches the drive.
Actions::Outcome saveToDisk(const Machine& m, DiskDrive& drive, const std::string& name, int start, int end) {
  if (end <= start) return Actions::Message{"Error", "The end address must be after the start address."};
  if (!drive.writeFile(toUpperAscii(name), FileFormats::savePrg(m, start, end - start))) return Actions::Message{"Error", drive.error};
  return std::nullopt;
}

// A disk named "TILVOX" gives "tilvox.d64".
std::string newImageFileName(const std::string& diskName) {
  return toLowerAscii(diskName + ".d64");
}

Actions::Outcome readImageCopy(const std::string& path, std::vector<uint8_t>& bytes) {
  // No more than the larger image size is read: the file's own size, from
  // the same descriptor, tells a longer one.
  uint64_t whole = 0;
  // errno is read at once, before other calls can change it. bytes is cleared so the caller never
  // receives a partial read.
  if (!readFileStart(path, bytes, kD64SizeErrorBytes, &whole)) {
    const std::string reason = openFailureReason(errno);
    bytes.clear();
    return Actions::Message{"Error", "Could not read the disk image " + path + ": " + reason};
  }
  // The drive mounted the file at one of these sizes; anything else is no
  // longer the image (replaced, cut short, grown, or not a plain file).
  const long size = static_cast<long>(whole > static_cast<uint64_t>(kD64SizeErrorBytes) ? whole : bytes.size());
  if (size != kD64Size && size != kD64SizeErrorBytes) {
    bytes.clear();
    return Actions::Message{"Error", "Could not read the disk image " + path + ": it now holds " +
                                         std::to_string(size) + " bytes, not a D64 image"};
  }
  return std::nullopt;
}

// Row indexes belong to one listing, so any change of mode or path drops the selection to -1. A
// remount of the same path keeps it.
void forgetSelectionOnNewMedium(const DiskDrive& drive, SeenMedium& seen, int& selected) {
  if (drive.mode == seen.mode && drive.path == seen.path) return;
  seen = {drive.mode, drive.path};
  selected = -1;
}

namespace {

// A single static instance in drawMountDisk keeps this across frames. Selection and seen medium
// are per drive. The new-disk and save fields are shared by every tab. Each name and ID buffer
// holds one extra byte for the terminator.
struct WindowState {
  // -1 means no row is selected.
  int selected[kDriveCount] = {-1, -1, -1, -1};
  SeenMedium seen[kDriveCount];
  char newName[kDiskNameChars + 1] = "TILVOX";
  char newId[kDiskIdChars + 1] = "01";
  int formatIdx = 0;
  char saveName[kDiskNameChars + 1] = "PICTURE";
  int saveStart = kDefaultSaveStart;
  int saveEnd = kDefaultSaveEnd;
};

// The modal opens only after OpenPopup("New D64") in driveButtons, under the same ID stack.
// "Create" closes it at once, without waiting for the save dialog. The completion captures app by
// reference and runs in a later frame, when the user confirms.
void newImagePopup(App& app, WindowState& st) {
  if (!ImGui::BeginPopupModal("New D64", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::InputText("Disk name", st.newName, sizeof st.newName, ImGuiInputTextFlags_CharsUppercase);
  ImGui::InputText("ID", st.newId, sizeof st.newId, ImGuiInputTextFlags_CharsUppercase);
  if (ImGui::Button("Create", Classic::ButtonSize(kNewDiskButtonWidth))) {
    std::vector<unsigned char> image = DiskDrive::blankD64(st.newName, st.newId);
    // The image's unsigned char bytes are copied into the uint8_t vector that FileIO::save takes.
    FileIO::save("Create D64 image", newImageFileName(st.newName), std::vector<uint8_t>(image.begin(), image.end()),
                 [&app](const std::string&) {
                   app.message("New disk", "Disk image created. Mount it with \"Mount D64...\".");
                 });
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (ImGui::Button("Cancel", Classic::ButtonSize(kNewDiskButtonWidth))) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// The completions capture st by reference. This holds only because st is static, so it is still
// alive when a dialog finishes in a later frame. Each mount clears the row, because a remount of
// the same path is not seen by forgetSelectionOnNewMedium.
void driveButtons(App& app, WindowState& st, int i) {
  DiskDrive& drive = app.drives[i];
  if (ImGui::Button("Mount D64..."))
    FileIO::openPath("Mount D64 image", imageFilters(), [&app, &st, i](const std::string& path) {
      show(app, mountImageFromWindow(app, i, path));
      // The row is cleared whether or not the mount succeeded.
      st.selected[i] = -1;
    });
  ImGui::SameLine();
  if (ImGui::Button("Mount directory..."))
    FileIO::chooseDirectory("Mount directory (.prg files)", [&app, &st, i](const std::string& path) {
      if (!app.drives[i].mountDirectory(path)) app.message("Error", app.drives[i].error);
      st.selected[i] = -1;
    });
  ImGui::SameLine();
  if (ImGui::Button("New D64...")) ImGui::OpenPopup("New D64");
  // Drawn every frame, right after its opening button, so that the popup ID matches the one
  // OpenPopup used.
  newImagePopup(app, st);
  if (drive.mode != DriveMode::None) {
    ImGui::SameLine();
    if (ImGui::Button("Unmount")) {
      drive.unmount();
      st.selected[i] = -1;
    }
  }
  // Only an image file can be copied; a mounted directory offers no "Save copy". The bytes are
  // read and checked now and then handed to the dialog, with the image's base name as the default.
  if (drive.mode == DriveMode::Image) {
    ImGui::SameLine();
    if (ImGui::Button("Save copy...")) {
      std::vector<uint8_t> bytes;
      if (const Actions::Outcome failed = readImageCopy(drive.path, bytes))
        show(app, failed);
      else
        FileIO::save("Save D64 image", FileIO::baseName(drive.path), std::move(bytes), nullptr);
    }
  }
}

// The listing, fetched anew each frame; returns its length.
int fileTable(DiskDrive& drive, int& selected) {
  // The listing is read anew every frame. Its length goes back to loadControls, which uses it to
  // refuse a selection left over from a longer listing.
  const std::vector<DiskDrive::Entry> files = drive.list();
  const int count = static_cast<int>(files.size());
  const float line = ImGui::GetFrameHeightWithSpacing();
  const float height =
      std::max(ImGui::GetContentRegionAvail().y - kFrameLinesBelowTable * line, (kMinTableRows + 1) * line);
  const ImGuiTableFlags flags =
      ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuter | ImGuiTableFlags_ScrollY;
  // EndTable may only follow a successful BeginTable, so a hidden table returns early with the
  // count alone.
  if (!ImGui::BeginTable("files", 3, flags, ImVec2(0, height))) return count;
  const float s = Classic::Scale();
  // Freezing the first row keeps the header visible while the rows scroll.
  ImGui::TableSetupScrollFreeze(0, 1);
  ImGui::TableSetupColumn("Blocks", ImGuiTableColumnFlags_WidthFixed, kBlocksColumnWidth * s);
  ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableSetupColumn("Type", ImGuiTableColumnFlags_WidthFixed, kTypeColumnWidth * s);
  ImGui::TableHeadersRow();
  for (size_t r = 0; r < files.size(); ++r) {
    const DiskDrive::Entry& e = files[r];
    const int row = static_cast<int>(r);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    // The visible text is the block count. The "##f<row>" suffix keeps IDs unique when files share
    // a count, so "4##f2" shows "4".
    const std::string label = std::to_string(e.blocks) + "##f" + std::to_string(row);
    if (ImGui::Selectable(label.c_str(), selected == row, ImGuiSelectableFlags_SpanAllColumns)) selected = row;
    ImGui::TableNextColumn();
    ImGui::Text("\"%s\"", displayName(e.name).c_str());
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(DiskDrive::typeName(e.type));
  }
  ImGui::EndTable();
  return count;
}

void loadControls(App& app, WindowState& st, DiskDrive& drive, int i, int fileCount) {
  const int row = st.selected[i];
  // Both buttons and the format combo are disabled while the row is -1 or past the current
  // listing's end.
  ImGui::BeginDisabled(row < 0 || row >= fileCount);
  if (ImGui::Button("Load")) {
    const Actions::Message m = loadFileFromDisk(app, drive, row);
    app.message(m.title, m.text);
  }
  ImGui::SameLine();
  ImGui::SetNextItemWidth(kFormatComboWidth * Classic::Scale());
  if (ImGui::BeginCombo("##fmt", FileFormats::name(st.formatIdx).c_str())) {
    for (int f = 0; f < FileFormats::count(); ++f)
      if (ImGui::Selectable(FileFormats::name(f).c_str(), f == st.formatIdx)) st.formatIdx = f;
    ImGui::EndCombo();
  }
  // The tooltips show also while the controls are disabled.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", FileFormats::information(st.formatIdx).c_str());
  ImGui::SameLine();
  if (ImGui::Button("Load as image")) show(app, loadImageFromDisk(app, drive, row, st.formatIdx));
  ImGui::EndDisabled();
}

void saveControls(App& app, WindowState& st, DiskDrive& drive) {
  const float s = Classic::Scale();
  // On a read-only drive, the name, the addresses and the save button are disabled. The preset
  // buttons below stay usable because they only fill in the fields.
  ImGui::BeginDisabled(drive.readOnly());
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Name");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(kSaveNameWidth * s);
  ImGui::InputText("##savename", st.saveName, sizeof st.saveName, ImGuiInputTextFlags_CharsUppercase);
  ImGui::SameLine();
  ImGui::TextUnformatted("From $");
  ImGui::SameLine();
  Widgets::HexWordInput("##from", st.saveStart, kAddressFieldWidth * s);
  ImGui::SameLine();
  ImGui::TextUnformatted("to $");
  ImGui::SameLine();
  Widgets::HexEndInput("##to", st.saveEnd, kAddressFieldWidth * s);
  ImGui::SameLine();
  // The end field is exclusive; saveToDisk turns the pair into a length.
  if (ImGui::Button("Save to disk")) show(app, saveToDisk(app.machine, drive, st.saveName, st.saveStart, st.saveEnd));
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("Prefix the name with @: to replace an existing file");
  ImGui::EndDisabled();

  struct Preset {
    const char* label;
    RangePreset preset;
  };
  static const Preset kPresets[] = {{"Bitmap", RangePreset::Bitmap},
                                    {"Video matrix", RangePreset::VideoMatrix},
                                    {"Color memory", RangePreset::ColorMemory},
                                    {"Charset", RangePreset::Charset}};
  for (const Preset& p : kPresets) {
    // Every preset after the first goes on the same line; the address comparison finds the first
    // element.
    if (&p != kPresets) ImGui::SameLine();
    if (ImGui::SmallButton(p.label)) {
      // The machine's addresses are read at click time. A later bank change does not update the
      // fields.
      const SaveRange range = presetRange(app.machine, p.preset);
      st.saveStart = range.start;
      st.saveEnd = range.end;
    }
  }
}

// The selection is checked against the medium before anything draws, so a row from an old listing
// never reaches the table or the load buttons. An empty drive still shows the mount buttons, then
// stops.
void driveTab(App& app, WindowState& st, int i) {
  DiskDrive& drive = app.drives[i];
  forgetSelectionOnNewMedium(drive, st.seen[i], st.selected[i]);
  driveButtons(app, st, i);
  ImGui::Separator();
  if (drive.mode == DriveMode::None) {
    ImGui::TextDisabled("Not mounted");
    return;
  }
  ImGui::Text("Disc mounted (%s)", drive.readOnly() ? "read only" : "read+write");
  // Why an image that the user may write takes no save.
  if (const std::string damage = drive.damage(); !damage.empty()) {
    ImGui::SameLine();
    ImGui::TextColored(kDamageColor, "%s", damage.c_str());
  }
  ImGui::TextDisabled("%s", drive.path.c_str());
  // "%-16s" pads the disk name to 16 characters so that the ID lines up after it.
  ImGui::Text("\"%-16s\" %s", displayName(drive.diskName()).c_str(), displayName(drive.diskId()).c_str());
  const int count = fileTable(drive, st.selected[i]);
  loadControls(app, st, drive, i, count);
  ImGui::Separator();
  saveControls(app, st, drive);
}

}  // namespace

void drawMountDisk(App& app) {
  // Static, so the fields survive closing and reopening the window; driveButtons' dialog
  // completions also rely on this.
  static WindowState st;
  Widgets::SetFirstUseSize(kWindowWidth, kWindowHeight);
  // A window narrower than its rows of controls scrolls across to them.
  if (!ImGui::Begin("Mount disk", &app.showMountDisk, ImGuiWindowFlags_HorizontalScrollbar)) {
    // ImGui requires End even when Begin reports the window collapsed or hidden.
    ImGui::End();
    return;
  }
  if (ImGui::BeginTabBar("##drives")) {
    for (int i = 0; i < kDriveCount; ++i) {
      char label[16];
      std::snprintf(label, sizeof label, "Device %d", kFirstDevice + i);
      // A tab that is not selected is skipped, and so is its EndTabItem, which ImGui allows only
      // after a true BeginTabItem.
      if (!ImGui::BeginTabItem(label)) continue;
      // Pushing the device number keeps identical widget labels, the "New D64" popup among them,
      // distinct in each tab.
      ImGui::PushID(kFirstDevice + i);
      driveTab(app, st, i);
      ImGui::PopID();
      ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
  }
  ImGui::End();
}
