// The file dialog's entry points, listing and commit rules: extension
// fix-up, overwrite confirmation, messages, directory entry, the last
// directory, and a directory chooser that never hands over a file.
#include "platform/FileDialog.h"

#include "tests/SaveFaults.h"
#include "tests/app/ImGuiFrames.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh tree root_/sub/deeper and sets g_lastDir so that a newly opened dialog
// starts in root_. TearDown puts the global dialog and the last directory back, so no filters,
// name or completion from one test reach the next.
class FileDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run in parallel apart. remove_all first
    // clears whatever an earlier run left behind before the tree is built again.
    root_ = fs::temp_directory_path() / ("tilvox_dialog_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "sub" / "deeper");
    FileIO::g_lastDir = root_.string();
  }
  void TearDown() override {
    fs::remove_all(root_);
    // A default-constructed Dialog replaces the global one, which drops any stored completion
    // along with the rest of the state.
    FileIO::g_dlg = FileIO::Dialog();
    FileIO::g_lastDir.clear();
  }
  // The stream is a temporary, so it is flushed and closed at the end of the statement and the
  // file is complete before the next line reads it.
  void touch(const fs::path& p, const std::string& text = "x") { std::ofstream(p, std::ios::binary) << text; }
  std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  // Types a name and confirms; runs the completion as the frame would.
  FileIO::Commit confirm(const std::string& name) {
    FileIO::setName(FileIO::g_dlg, name);
    return confirmAgain();
  }
  // This mirrors what a frame does with a Commit: it marks the dialog closed before running the
  // call. Because of that order, a completion that opens another dialog leaves that dialog open
  // (see ACompletionMayStartTheNextDialog).
  FileIO::Commit confirmAgain() {
    FileIO::Commit c = FileIO::commitName(FileIO::g_dlg);
    if (c.close) FileIO::g_dlg.isOpen = false;
    if (c.call) c.call();
    return c;
  }
  fs::path root_;
};

std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

// The default name "image.koa" gives a "*.koa" filter first and "All files" second. A typed name
// is then fixed to the selected filter's extension.
TEST_F(FileDialogTest, SaveFixesTheExtension) {
  std::vector<std::string> saved;
  auto onSaved = [&](const std::string& p) { saved.push_back(p); };
  FileIO::save("Save Koala", "image.koa", bytesOf("KOALA"), onSaved);
  const FileIO::Dialog& d = FileIO::g_dlg;
  ASSERT_EQ(d.filters.size(), 2u);
  EXPECT_EQ(d.filters[0].name, "*.koa");
  EXPECT_EQ(d.filters[0].exts, std::vector<std::string>{"koa"});
  EXPECT_EQ(d.filters[1].name, "All files");
  EXPECT_TRUE(d.filters[1].exts.empty());
  EXPECT_EQ(d.filterIndex, 0);
  EXPECT_STREQ(d.nameBuf, "image.koa");
  EXPECT_EQ(d.dir, root_.string());
  EXPECT_TRUE(d.isOpen && d.saveMode && d.openPopup);

  // "pic" has no extension, so it is written as pic.koa and the dialog closes.
  EXPECT_TRUE(confirm("pic").close);
  EXPECT_EQ(slurp(root_ / "pic.koa"), "KOALA");
  FileIO::save("Save Koala", "image.koa", bytesOf("K2"), onSaved);
  // A typed name with another extension has that extension replaced, so other.koa is written and
  // other.prg is not.
  confirm("other.prg");
  EXPECT_TRUE(fs::exists(root_ / "other.koa"));
  EXPECT_FALSE(fs::exists(root_ / "other.prg"));
  FileIO::save("Save Koala", "image.koa", bytesOf("K3"), onSaved);
  // The extension is matched without regard to case, so "PIC.KOA" is kept exactly as typed.
  confirm("PIC.KOA");
  EXPECT_EQ(slurp(root_ / "PIC.KOA"), "K3");
  // Each of the three saves reports its final path once, and g_lastDir stays the directory that
  // was saved into.
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[0], (root_ / "pic.koa").string());
  EXPECT_EQ(saved[2], (root_ / "PIC.KOA").string());
  EXPECT_EQ(FileIO::g_lastDir, root_.string());

  // No extension in the default name: only "All files", name unchanged.
  FileIO::save("Save", "memory", bytesOf("M"), onSaved);
  // A default name with no dot gives no extension filter, and a typed "dump.bin" is written
  // unchanged.
  ASSERT_EQ(FileIO::g_dlg.filters.size(), 1u);
  EXPECT_EQ(FileIO::g_dlg.filters[0].name, "All files");
  confirm("dump.bin");
  EXPECT_EQ(slurp(root_ / "dump.bin"), "M");
}

TEST_F(FileDialogTest, OverwriteNeedsASecondConfirmation) {
  touch(root_ / "pic.koa", "old");
  int calls = 0;
  FileIO::saveWith("Save", "image.koa", [](const std::string&) { return bytesOf("new"); },
                   [&](const std::string&) { ++calls; });
  // The first confirm on an existing name only arms the overwrite and sets a message. The file
  // keeps "old" and the completion does not run.
  EXPECT_FALSE(confirm("pic").close);
  EXPECT_EQ(FileIO::g_dlg.error, "pic.koa exists. Press Save again to overwrite.");
  EXPECT_TRUE(FileIO::g_dlg.overwriteArmed);
  EXPECT_EQ(slurp(root_ / "pic.koa"), "old");
  EXPECT_EQ(calls, 0);
  // The producer sees the final path.
  EXPECT_TRUE(confirmAgain().close);
  EXPECT_EQ(slurp(root_ / "pic.koa"), "new");
  EXPECT_EQ(calls, 1);
}

TEST_F(FileDialogTest, FailuresSetMessagesAndKeepTheDialogOpen) {
  // An empty filter list still gives a single "All files" filter. The callback fails the test if
  // it is ever reached.
  FileIO::open("Open", {}, [](const std::string&, std::vector<uint8_t>&) { FAIL(); });
  ASSERT_EQ(FileIO::g_dlg.filters.size(), 1u);
  EXPECT_EQ(FileIO::g_dlg.filters[0].name, "All files");
  // A file that cannot be read leaves the dialog open with a message instead of closing it.
  EXPECT_FALSE(confirm("missing.prg").close);
  EXPECT_EQ(FileIO::g_dlg.error, "Couldn't open file!");
  EXPECT_TRUE(FileIO::g_dlg.isOpen);
  // An empty name does nothing.
  FileIO::g_dlg.error.clear();
  EXPECT_FALSE(confirm("").close);
  EXPECT_EQ(FileIO::g_dlg.error, "");

  // openPath reports a missing name with its own message, "File not found", rather than the read
  // failure that open gives.
  FileIO::openPath("Pick", {}, [](const std::string&) { FAIL(); });
  confirm("missing.ttf");
  EXPECT_EQ(FileIO::g_dlg.error, "File not found");
}

// A failed save names the link loop only when the links of the name are
// one, whatever an earlier call left in errno: here the producer's stat of
// a looping link.
TEST_F(FileDialogTest, SaveFailuresNameALinkLoopOnlyForOne) {
  // self, the pair a.prg/b.prg and loops are all links that never resolve, and dir.prg is a real
  // directory. Between them they cover a loop at the name itself and a loop in a directory on the
  // path.
  fs::create_symlink("self", root_ / "self");
  fs::create_symlink("b.prg", root_ / "a.prg");
  fs::create_symlink("a.prg", root_ / "b.prg");
  fs::create_symlink("loops", root_ / "loops");
  fs::create_directory(root_ / "dir.prg");
  const std::string plain = "Couldn't open file for writing!";
  const std::string loop = plain + " (too many levels of symbolic links)";
  // "dir" becomes dir.prg, which already exists, so its case needs two confirms: the first arms
  // the overwrite and the second tries the write.
  const std::tuple<const char*, int, std::string> kCases[] = {  // name, confirms (twice: an existing name), error
      {"nodir/a.prg", 1, plain},
      {"dir", 2, plain},  // becomes dir.prg, a directory
      {"a.prg", 1, loop},
      {"loops/a.prg", 1, loop},  // a directory on the path loops
  };
  // The producer stats a looping link and checks that errno is ELOOP. That leaves ELOOP behind
  // just before the write, so the "nodir" and "dir" cases show the message comes from the save's
  // own failure and not from a stale errno.
  const auto produce = [&](const std::string&) {
    struct stat st {};
    EXPECT_NE(::stat((root_ / "self").c_str(), &st), 0);
    EXPECT_EQ(errno, ELOOP);
    return bytesOf("x");
  };
  for (const auto& [name, confirms, error] : kCases) {
    FileIO::saveWith("Save", "a.prg", produce, [](const std::string&) { FAIL(); });
    FileIO::setName(FileIO::g_dlg, name);
    // No confirm may close the dialog, whether it only arms the overwrite or attempts the write.
    for (int i = 0; i < confirms; ++i) EXPECT_FALSE(confirmAgain().close) << name;
    EXPECT_EQ(FileIO::g_dlg.error, error) << name;
    EXPECT_TRUE(FileIO::g_dlg.isOpen) << name;
    // A failed save leaves g_lastDir alone, even when the typed name carries a directory part.
    EXPECT_EQ(FileIO::g_lastDir, root_.string()) << name;
  }
  // A failed overwrite of a directory leaves that directory in place.
  EXPECT_TRUE(fs::is_directory(root_ / "dir.prg"));
}

// A save that another program's hold on the file, or a pipe whose reader
// has stopped, refuses says why; the file keeps its bytes.
TEST_F(FileDialogTest, SaveFailuresNameAFileInUseAndAStalledPipe) {
  touch(root_ / "held.prg");
  ASSERT_EQ(::mkfifo((root_ / "pipe.prg").c_str(), 0600), 0);
  // The FIFO is opened for reading without blocking, so a writer can open it. The reader never
  // drains it, so writing 256 KiB stalls once the pipe's buffer is full.
  const int reader = ::open((root_ / "pipe.prg").c_str(), O_RDONLY | O_NONBLOCK);  // never reads
  ASSERT_GE(reader, 0);
  const std::string plain = "Couldn't open file for writing!";
  const std::tuple<const char*, savefaults::Plan, std::string> kCases[] = {  // name, faults, error
      {"held.prg", {-1, 0, {{savefaults::Open, 1, EWOULDBLOCK}}}, plain + " (the file is in use by another program)"},
      {"pipe.prg", {}, plain + " (the pipe or device did not take the data)"},
  };
  for (const auto& [name, plan, error] : kCases) {
    // The injector is scoped to one iteration. The "held" case has EWOULDBLOCK injected at open,
    // while the pipe case injects nothing and relies on the real FIFO.
    const savefaults::Injector faults(plan);
    FileIO::save("Save", "a.prg", std::vector<uint8_t>(1 << 18, 'n'), [](const std::string&) { FAIL(); });
    FileIO::setName(FileIO::g_dlg, name);
    // Both names already exist, so the first confirm arms the overwrite and the second attempts
    // the write.
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(confirmAgain().close) << name;  // twice: an existing name
    EXPECT_EQ(FileIO::g_dlg.error, error) << name;
  }
  ::close(reader);
  // The refused save did not truncate the held file, which still has its original byte.
  EXPECT_EQ(slurp(root_ / "held.prg"), "x");
}

TEST_F(FileDialogTest, OpenDeliversPathAndBytesAndRemembersTheDirectory) {
  touch(root_ / "sub" / "a.prg", "\x01\x08xy");
  std::string gotPath;
  std::vector<uint8_t> gotBytes;
  FileIO::open("Open", {{"PRG", {"prg"}}}, [&](const std::string& p, std::vector<uint8_t>& b) {
    gotPath = p;
    gotBytes = std::move(b);
  });
  // A name with a subdirectory is resolved against the dialog's directory. g_lastDir then becomes
  // the file's own parent, root_/sub, not the directory the dialog started in.
  EXPECT_TRUE(confirm("sub/a.prg").close);
  EXPECT_EQ(gotPath, (root_ / "sub" / "a.prg").string());
  EXPECT_EQ(gotBytes, bytesOf("\x01\x08xy"));
  EXPECT_EQ(FileIO::g_lastDir, (root_ / "sub").string());
  // The next dialog starts there; an absolute hidden name opens normally.
  touch(root_ / ".hidden", "h");
  FileIO::open("Open", {}, [&](const std::string& p, std::vector<uint8_t>&) { gotPath = p; });
  EXPECT_EQ(FileIO::g_dlg.dir, (root_ / "sub").string());
  // An absolute name overrides the dialog's directory. A dot-name is hidden from the listing but
  // still opens when it is typed.
  confirm((root_ / ".hidden").string());
  EXPECT_EQ(gotPath, (root_ / ".hidden").string());
}

TEST_F(FileDialogTest, TypedDirectoriesAreEnteredInCanonicalForm) {
  // With a null completion, only navigation happens in this test.
  FileIO::open("Open", {}, nullptr);
  FileIO::g_dlg.dir = (root_ / "sub").string();
  // Confirming the name of an existing directory enters it, empties the name field and keeps the
  // dialog open.
  EXPECT_FALSE(confirm("deeper").close);
  EXPECT_EQ(FileIO::g_dlg.dir, (root_ / "sub" / "deeper").string());
  EXPECT_STREQ(FileIO::g_dlg.nameBuf, "");
  // ".." leaves the directory in canonical form, root_/sub, rather than sub/deeper/.. .
  confirm("..");
  EXPECT_EQ(FileIO::g_dlg.dir, (root_ / "sub").string());
  // A path with a trailing slash and an embedded ".." is entered too. It is compared after lexical
  // normalisation.
  confirm(root_.string() + "/sub/../sub/deeper/");
  EXPECT_EQ(fs::path(FileIO::g_dlg.dir).lexically_normal(), (root_ / "sub" / "deeper").lexically_normal());
  EXPECT_TRUE(FileIO::g_dlg.isOpen);
}

TEST_F(FileDialogTest, DirectoryChooserNeverHandsOverAFile) {
  touch(root_ / "sub" / "file.txt");
  std::vector<std::string> got;
  FileIO::chooseDirectory("Choose", [&](const std::string& p) { got.push_back(p); });
  ASSERT_EQ(FileIO::g_dlg.filters.size(), 1u);
  EXPECT_EQ(FileIO::g_dlg.filters[0].name, "Directories");
  // The directory chooser uses one filter named "Directories" with this single extension entry,
  // and dirMode is set.
  EXPECT_EQ(FileIO::g_dlg.filters[0].exts, std::vector<std::string>{"\x01"});
  EXPECT_TRUE(FileIO::g_dlg.dirMode);
  // The listing holds directories only.
  const auto listing = FileIO::listDirectory((root_ / "sub").string(), FileIO::g_dlg.filters[0]);
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_EQ(listing[0].first, "deeper");
  EXPECT_TRUE(listing[0].second);

  FileIO::g_dlg.dir = (root_ / "sub").string();
  // A typed file is refused with "Not a directory", and a missing name gets "File not found". In
  // both cases nothing is delivered and the dialog stays open.
  EXPECT_FALSE(confirm("file.txt").close);
  EXPECT_EQ(FileIO::g_dlg.error, "Not a directory");
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(FileIO::g_dlg.isOpen);
  confirm("nothing");
  EXPECT_EQ(FileIO::g_dlg.error, "File not found");
  // A typed existing directory is entered rather than handed to the callback.
  confirm("deeper");
  EXPECT_EQ(FileIO::g_dlg.dir, (root_ / "sub" / "deeper").string());
  EXPECT_TRUE(got.empty());
}

TEST_F(FileDialogTest, ListingSortsFiltersAndHides) {
  touch(root_ / "b.PRG");
  touch(root_ / "a.prg");
  touch(root_ / "B.koa");
  touch(root_ / "ab");
  touch(root_ / ".secret.prg");
  fs::create_directories(root_ / "Zdir");
  fs::create_directories(root_ / ".git");
  const auto all = FileIO::listDirectory(root_.string(), FileIO::Filter{"All files", {}});
  std::vector<std::string> names;
  for (const auto& e : all) names.push_back(e.first);
  // Directories come before files and names are ordered without regard to case, so sub sorts
  // before Zdir. "a.prg" comes before "ab" because '.' sorts before 'b'. Every name starting with
  // a dot is hidden, whether file or directory.
  EXPECT_EQ(names, (std::vector<std::string>{"sub", "Zdir", "a.prg", "ab", "B.koa", "b.PRG"}));
  const auto prg = FileIO::listDirectory(root_.string(), FileIO::Filter{"PRG", {"prg"}});
  names.clear();
  for (const auto& e : prg) names.push_back(e.first);
  // Directories are listed whatever the filter. The prg filter matches "b.PRG" without regard to
  // case and drops "ab" and "B.koa".
  EXPECT_EQ(names, (std::vector<std::string>{"sub", "Zdir", "a.prg", "b.PRG"}));
  // A directory that does not exist gives an empty listing.
  EXPECT_TRUE(FileIO::listDirectory((root_ / "none").string(), FileIO::Filter{}).empty());
}

TEST_F(FileDialogTest, ACompletionMayStartTheNextDialog) {
  touch(root_ / "a.prg");
  FileIO::open("First", {}, [&](const std::string&, std::vector<uint8_t>&) {
    FileIO::save("Second", "b.prg", bytesOf("b"), nullptr);
  });
  // The completion opens a save dialog. Since the first dialog was marked closed before the
  // completion ran, the new dialog is the one left open and pending its popup.
  confirm("a.prg");
  EXPECT_TRUE(FileIO::g_dlg.isOpen);
  EXPECT_EQ(FileIO::g_dlg.title, "Second");
  EXPECT_TRUE(FileIO::g_dlg.saveMode);
  EXPECT_STREQ(FileIO::g_dlg.nameBuf, "b.prg");
  EXPECT_TRUE(FileIO::g_dlg.openPopup);
  EXPECT_TRUE(FileIO::hasRealFiles());
}

TEST_F(FileDialogTest, LongDefaultNamesAreCut) {
  FileIO::save("Save", std::string(600, 'n') + ".prg", {}, nullptr);
  // A default name of 604 characters is cut to 511 characters in nameBuf.
  EXPECT_EQ(std::string(FileIO::g_dlg.nameBuf).size(), 511u);
}

TEST_F(FileDialogTest, EscapeClosesTheShownDialogWithoutACallback) {
  ImGuiFrames ui;
  bool called = false;
  FileIO::open("Open", {}, [&](const std::string&, std::vector<uint8_t>&) { called = true; });
  // Over two drawn frames the popup opens and stays open, and openPopup is cleared once it has
  // been opened.
  for (int i = 0; i < 2; ++i)
    ui.frame([] {
      FileIO::draw();
      EXPECT_TRUE(ImGui::IsPopupOpen("##filedialog"));
    });
  EXPECT_FALSE(FileIO::g_dlg.openPopup);
  // Escape closes the shown dialog without running the callback and without changing g_lastDir.
  ui.frame(FileIO::draw, ImGuiKey_Escape);
  EXPECT_FALSE(FileIO::g_dlg.isOpen);
  EXPECT_FALSE(called);
  EXPECT_EQ(FileIO::g_lastDir, root_.string());
}

TEST_F(FileDialogTest, AcceptCommitsTheNameFieldAndRunsTheCompletionOnceClosed) {
  touch(root_ / "sub" / "pic.koa", "KOA");
  std::string gotPath, gotBytes;
  bool openWhenCalled = true;
  FileIO::open("Open", {}, [&](const std::string& p, std::vector<uint8_t>& b) {
    gotPath = p;
    gotBytes.assign(b.begin(), b.end());
    openWhenCalled = FileIO::g_dlg.isOpen;
  });
  FileIO::setName(FileIO::g_dlg, "missing.koa");
  // accept() applies the same rules as a commit. A name that cannot be read keeps the dialog open
  // with a message.
  FileIO::accept();
  EXPECT_TRUE(FileIO::g_dlg.isOpen);
  EXPECT_EQ(FileIO::g_dlg.error, "Couldn't open file!");
  EXPECT_TRUE(gotPath.empty());
  // A typed directory is entered; nothing is delivered.
  FileIO::setName(FileIO::g_dlg, "sub");
  FileIO::accept();
  EXPECT_EQ(FileIO::g_dlg.dir, (root_ / "sub").string());
  EXPECT_STREQ(FileIO::g_dlg.nameBuf, "");
  FileIO::setName(FileIO::g_dlg, "pic.koa");
  // On success the completion runs only after isOpen is false, which openWhenCalled records from
  // inside the callback.
  FileIO::accept();
  EXPECT_FALSE(FileIO::g_dlg.isOpen);
  EXPECT_FALSE(openWhenCalled);
  EXPECT_EQ(gotPath, (root_ / "sub" / "pic.koa").string());
  EXPECT_EQ(gotBytes, "KOA");
  EXPECT_EQ(FileIO::g_lastDir, (root_ / "sub").string());

  // The same with a Dear ImGui context present, between frames.
  ImGuiFrames ui;
  FileIO::saveWith("Save", "out.prg", [](const std::string&) { return bytesOf("PRG"); },
                   [&](const std::string& p) { gotPath = p; });
  FileIO::setName(FileIO::g_dlg, "out");
  // With a Dear ImGui context alive between frames, accept() still saves and runs the completion
  // at once.
  FileIO::accept();
  EXPECT_FALSE(FileIO::g_dlg.isOpen);
  EXPECT_EQ(gotPath, (root_ / "sub" / "out.prg").string());
  EXPECT_EQ(slurp(root_ / "sub" / "out.prg"), "PRG");
}

// A listing is read when the dialog opens, its directory or filter changes
// or it is invalidated, and otherwise only when the directory's time moved,
// checked at most once a second.
TEST_F(FileDialogTest, ListingIsReadAgainOnlyWhenTheDirectoryMayHaveChanged) {
  const fs::path dir = root_ / "sub";
  touch(dir / "a.prg");
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  // The directory's time is pushed back an hour so that later steps can add a file while restoring
  // this same time. That makes a change which the time check cannot see.
  fs::last_write_time(dir, old);
  const FileIO::Filter filters[] = {{"All files", {}}, {"Koala", {"koa"}}};
  FileIO::Listing l;
  // The returned step creates the file and then sets the directory's time to the given value.
  const auto add = [&](const char* name, fs::file_time_type time) {
    return [&, name, time] {
      touch(dir / name);
      fs::last_write_time(dir, time);
    };
  };
  // Each step runs its action, then refreshes the listing for the given directory, time and
  // filter. It checks whether the listing was read again and what it now shows.
  const struct {
    std::function<void()> before;
    fs::path at;
    double now;
    int filter;
    bool read;
    const char* shown;
  } kSteps[] = {
      {[] {}, dir, 10.0, 0, true, "[deeper] a.prg "},
      {add("b.prg", old), dir, 10.5, 0, false, "[deeper] a.prg "},  // within the second: not even checked
      {[] {}, dir, 11.2, 0, false, "[deeper] a.prg "},              // checked: the time is unchanged
      {[] {}, dir, 11.3, 1, true, "[deeper] "},                     // another filter: read at once
      {[] {}, dir, 11.4, 0, true, "[deeper] a.prg b.prg "},
      {add("c.prg", old + std::chrono::minutes(1)), dir, 12.0, 0, false, "[deeper] a.prg b.prg "},
      {[] {}, dir, 12.5, 0, true, "[deeper] a.prg b.prg c.prg "},
      {[] {}, root_, 12.6, 0, true, "[sub] "},  // another directory
      {[&] { l.valid = false; }, root_, 12.7, 0, true, "[sub] "},
  };
  for (const auto& s : kSteps) {
    s.before();
    EXPECT_EQ(FileIO::refreshListing(l, s.at.string(), filters[s.filter], s.filter, s.now), s.read) << s.now;
    std::string names;
    // Directories are shown in brackets, so the listing compares as one string.
    for (const auto& [name, isDir] : l.entries) names += (isDir ? "[" + name + "]" : name) + " ";
    EXPECT_EQ(names, s.shown) << s.now;
  }
}

// Enter in the name field on a typed directory, or on a name that only
// brings a message, leaves the keyboard in the field for the next name.
TEST_F(FileDialogTest, NameFieldKeepsTheKeyboardAfterEnter) {
  ImGuiFrames ui;
  FileIO::open("Open", {}, [](const std::string&, std::vector<uint8_t>&) {});
  ui.frame(FileIO::draw);
  ui.frame(FileIO::draw);
  ImGuiWindow* w = ImGui::FindWindowByName("##filedialog");
  ASSERT_NE(w, nullptr);
  const ImGuiID field = w->GetID("##name");
  // The name field is activated by its ID inside a frame, and one more frame lets that activation
  // settle.
  ui.frame([field] {
    ImGui::ActivateItemByID(field);
    FileIO::draw();
  });
  ui.frame(FileIO::draw);
  ASSERT_EQ(ImGui::GetActiveID(), field);
  // "sub" is entered as a directory and "missing.prg" only brings a message. After Enter and two
  // further frames, the field must still hold the keyboard in both cases.
  for (const char* name : {"sub", "missing.prg"}) {
    ImGui::GetIO().AddInputCharactersUTF8(name);
    ui.frame(FileIO::draw);
    ui.frame(FileIO::draw, ImGuiKey_Enter);
    ui.frame(FileIO::draw);
    ui.frame(FileIO::draw);
    EXPECT_TRUE(FileIO::g_dlg.isOpen) << name;
    EXPECT_EQ(ImGui::GetActiveID(), field) << name;
  }
  EXPECT_EQ(FileIO::g_dlg.dir, (root_ / "sub").string());
  EXPECT_EQ(FileIO::g_dlg.error, "Couldn't open file!");
}

// A dialog opened from the keyboard, with the navigation cursor shown in
// another window, gives the keyboard to the name field: Return (either
// key) accepts the name and never presses "Up"; a button the user tabs to
// ("Cancel", three Tabs on) is pressed by Return.
TEST_F(FileDialogTest, ReturnAcceptsTheNameUnlessTheUserMovedToAButton) {
  const fs::path start = root_ / "sub" / "deeper";
  const struct {
    ImGuiKey enter;
    int tabs;
    bool saved;
  } kCases[] = {{ImGuiKey_Enter, 0, true}, {ImGuiKey_KeypadEnter, 0, true}, {ImGuiKey_Enter, 3, false}};
  for (const auto& c : kCases) {
    // Each case gets a fresh context with keyboard navigation, so focus from one case cannot carry
    // into the next.
    ImGuiFrames ui(ImGuiConfigFlags_NavEnableKeyboard);
    const auto draw = [] {
      ImGui::Begin("Other");
      ImGui::Button("One");
      ImGui::Button("Two");
      ImGui::End();
      FileIO::draw();
    };
    // A frame with the key down, then one with it up again.
    const auto frame = [&](ImGuiKey key = ImGuiKey_None) {
      ui.frame(draw, key);
      ui.frame(draw);
    };
    frame();
    // Pressing down shows the navigation cursor on a button in "Other" before the dialog opens.
    frame(ImGuiKey_DownArrow);  // the navigation cursor shows in "Other"
    ASSERT_TRUE(ImGui::GetIO().NavVisible);
    FileIO::g_lastDir = start.string();
    std::string saved;
    FileIO::saveWith("Save", "out.prg", [](const std::string&) { return bytesOf("PRG"); },
                     [&](const std::string& p) { saved = p; });
    // Three frames let the popup open and give the keyboard to the name field.
    for (int i = 0; i < 3; ++i) frame();
    for (int i = 0; i < c.tabs; ++i) frame(ImGuiKey_Tab);
    // With no Tabs, Return saves to the starting directory. After three Tabs it presses "Cancel",
    // so nothing is saved, and the unchanged directory shows "Up" was never pressed.
    frame(c.enter);
    EXPECT_FALSE(FileIO::g_dlg.isOpen) << c.tabs;
    EXPECT_EQ(FileIO::g_dlg.dir, start.string()) << c.tabs;
    EXPECT_EQ(saved, c.saved ? (start / "out.prg").string() : "") << c.tabs;
    // The file is removed so that the next case is not stopped by an overwrite confirmation.
    fs::remove(start / "out.prg");
  }
}
