// The directory watcher: change log lines for the program's folder tree, and the
// ReadDirectoryChangesW-style layer under it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/dirWatcher.h"
#include "foundation/paths.h"
#include "platform/dirwatch.h"
#include "tests/test_files.h"

namespace fs = std::filesystem;

namespace {

// The temporary stream is destroyed at the end of the statement, so the text is written and the
// file closed before the function returns. Opening truncates, so calling it on an existing name
// rewrites that file and does not create a second one.
void touchFile(const fs::path& p, const std::string& text = "x") { std::ofstream(p, std::ios::binary) << text; }

// Fixture that gives each test a fresh temporary tree with the watcher already open on it. The
// tests change the tree through std::filesystem and read the outcome from the text the watcher
// prints.
class DirWatcher : public ::testing::Test {
 protected:
  fs::path dir;
  // Polls append to it, so a line from an earlier step stays findable until the test clears the
  // log.
  std::string log;  // everything the watcher logged so far

  void SetUp() override {
    dir = makeTempDir("dirwatch-");
    fs::create_directories(dir / "cache");
    // openDirWatcher takes no argument, so baseDir must name the folder, with its closing slash,
    // before the call. The cache folder is made earlier still, so that it belongs to the tree when
    // the watch starts.
    snprintf(baseDir, sizeof baseDir, "%s/", dir.c_str());
    openDirWatcher();
  }
  void TearDown() override {
    // The watch ends before the tree is deleted, so the clean-up is not done under an open
    // watcher.
    closeDirWatcher();
    baseDir[0] = 0;
    fs::remove_all(dir);
  }

  // The watcher reports by printing, so its output is captured around the poll alone. gtest allows
  // one capture of stdout at a time, so a test must not hold its own capture while calling this.
  void pollOnce() {
    ::testing::internal::CaptureStdout();
    pollDirWatcher();
    log += ::testing::internal::GetCapturedStdout();
  }
  // Polls until every line is in the log (or two seconds have passed).
  bool waitFor(const std::vector<std::string>& lines) {
    // The deadline is tested after a poll, so at least one poll is made even on a slow machine.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
      pollOnce();
      bool all = true;
      // The appended newline makes the end of the line match exactly, while text before it is
      // allowed. The order of the lines is not checked, and a line already in the log counts at
      // once.
      for (const std::string& l : lines) all = all && log.find(l + "\n") != std::string::npos;
      if (all) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Polls for a while and returns what was logged meanwhile.
  std::string settle() {
    // Twenty polls with 5 ms pauses watch for at least 100 ms. Earlier text is dropped first, so
    // an empty result means that this period was quiet.
    log.clear();
    for (int i = 0; i < 20; i++) {
      pollOnce();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return log;
  }
};

TEST_F(DirWatcher, LogsSavedFilesWithTheirPathInTheTree) {
  touchFile(dir / "sky.nut");
  touchFile(dir / "cache" / "land.sh.cache");
  EXPECT_TRUE(waitFor({"file added 'sky.nut'", "file changed 'sky.nut'", "file added 'cache/land.sh.cache'",
                       "file changed 'cache/land.sh.cache'"}))
      << log;
  // Without clearing, the "file changed 'sky.nut'" line from the creation would satisfy the next
  // wait before the rewrite was noticed.
  log.clear();
  touchFile(dir / "sky.nut", "changed");
  EXPECT_TRUE(waitFor({"file changed 'sky.nut'"})) << log;
  // Rewriting an existing file must count as a change and not as a new file.
  EXPECT_EQ(log.find("added"), std::string::npos) << log;
  fs::remove(dir / "cache" / "land.sh.cache");
  EXPECT_TRUE(waitFor({"file removed 'cache/land.sh.cache'"})) << log;
}

TEST_F(DirWatcher, RenamesAndRemovalsAndNewFolders) {
  touchFile(dir / "old.sh");
  ASSERT_TRUE(waitFor({"file changed 'old.sh'"})) << log;
  log.clear();
  // A rename inside the tree is expected as two lines, a removal under the old name and an
  // addition under the new one.
  fs::rename(dir / "old.sh", dir / "new.sh");
  EXPECT_TRUE(waitFor({"file removed 'old.sh'", "file added 'new.sh'"})) << log;
  fs::remove(dir / "new.sh");
  EXPECT_TRUE(waitFor({"file removed 'new.sh'"})) << log;

  // A folder made after the watch started is watched too, and so is its new name.
  fs::create_directories(dir / "btiles");
  // The folder's own line is awaited before a file is put inside, so the watcher has already taken
  // notice of the folder when the file appears.
  ASSERT_TRUE(waitFor({"file added 'btiles'"})) << log;
  touchFile(dir / "btiles" / "wall.r3d");
  EXPECT_TRUE(waitFor({"file changed 'btiles/wall.r3d'"})) << log;
  fs::rename(dir / "btiles", dir / "tiles");
  EXPECT_TRUE(waitFor({"file removed 'btiles'", "file added 'tiles'"})) << log;
  touchFile(dir / "tiles" / "roof.r3d");
  EXPECT_TRUE(waitFor({"file changed 'tiles/roof.r3d'"})) << log;
  // A watcher that kept the old path for the renamed folder would log the new file as
  // 'btiles/roof.r3d'.
  EXPECT_EQ(log.find("btiles/roof"), std::string::npos) << log;
}

TEST_F(DirWatcher, FolderReachedThroughALinkIsWatched) {
  // SetUp opened the watcher on the real folder, so it is closed and opened again with baseDir
  // naming the link.
  closeDirWatcher();
  // The link is a sibling of the folder, with "-link" added to its name, so creating it does not
  // change the watched tree.
  fs::path link = dir.string() + "-link";
  fs::create_directory_symlink(dir, link);
  snprintf(baseDir, sizeof baseDir, "%s/", link.c_str());
  openDirWatcher();
  // The file is written through the real path while the watcher holds the link. The logged path
  // must still be relative to the tree.
  touchFile(dir / "cache" / "through-link");
  bool seen = waitFor({"file changed 'cache/through-link'"});
  // This removes the link itself and leaves its target to TearDown. The result was kept in a
  // variable so that the link is gone before it is judged.
  fs::remove(link);
  EXPECT_TRUE(seen) << log;
}

TEST_F(DirWatcher, FailedReadIsStartedAgain) {
  // Nothing pending: the poll asks and gets "not complete yet"; the read stays pending.
  EXPECT_EQ(settle(), "");
  dirWatchSimulateReadError(ERROR_READ_FAULT);
  pollOnce();  // the read fails
  // The file is made after the failing poll, so its line can appear only if the watcher has
  // started another read.
  touchFile(dir / "after-failure.txt");
  EXPECT_TRUE(waitFor({"file changed 'after-failure.txt'"})) << log;
}

// It runs without the fixture, so it sets and blanks baseDir itself. Polling with no open folder,
// closing twice and polling after the close must all pass without output.
TEST(DirWatcherInactive, FolderThatCannotBeOpenedLogsNothing) {
  snprintf(baseDir, sizeof baseDir, "%s", "/nonexistent-folder-for-the-watcher/");
  ::testing::internal::CaptureStdout();
  openDirWatcher();
  for (int i = 0; i < 3; i++) pollDirWatcher();
  closeDirWatcher();
  closeDirWatcher();
  pollDirWatcher();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  baseDir[0] = 0;
}

// ---- The layer under it ----

struct Record {
  // A decoded copy of one change record, which stays valid when the read buffer is filled again.
  DWORD action;
  std::u16string name;
};

// Walks the chain of variable-length records in a completed read. NextEntryOffset counts from the
// current record, and zero marks the last one. With zero bytes the loop does not run and the list
// is empty.
std::vector<Record> records(const uint8_t* buf, DWORD bytes) {
  std::vector<Record> out;
  for (DWORD off = 0; off < bytes;) {
    auto* r = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buf + off);
    EXPECT_EQ(off % 4, 0u);
    // FileNameLength is in bytes and the name has no terminator, so half of it is the number of
    // UTF-16 units: 6 bytes for a three-letter name.
    out.push_back({r->Action, std::u16string(r->FileName, r->FileNameLength / 2)});
    if (!r->NextEntryOffset) break;
    off += r->NextEntryOffset;
  }
  return out;
}

TEST(DirWatchLayer, ReadsNeverBlockAndRecordsThatDoNotFitWaitForTheNextRead) {
  fs::path dir = makeTempDir("dirwatch-layer-");
  // Opening a directory needs FILE_FLAG_BACKUP_SEMANTICS, and FILE_FLAG_OVERLAPPED lets the read
  // be started now and its result collected later.
  HANDLE h = CreateFileA(dir.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  OVERLAPPED ov{};
  ov.hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(ov.hEvent, nullptr);
  // Room for one record with a short name at a time.
  alignas(4) uint8_t buf[24];
  const DWORD filter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;
  ASSERT_TRUE(ReadDirectoryChangesW(h, buf, sizeof buf, TRUE, filter, nullptr, &ov, nullptr));
  DWORD bytes = 0;
  EXPECT_FALSE(GetOverlappedResult(h, &ov, &bytes, FALSE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_IO_INCOMPLETE));
  EXPECT_EQ(ov.Internal, STATUS_PENDING);

  // A record has 12 bytes before its name. "a" makes 14, padded to 16, and the second name needs
  // 12 + 6 = 18, so both would take 34 of the 24 bytes. They have to arrive in two reads.
  touchFile(dir / "a");
  touchFile(dir / "\xC3\xA9t\xC3\xA9");  // UTF-8 "été"
  std::vector<Record> seen;
  for (int i = 0; i < 400 && seen.size() < 2; i++) {
    if (GetOverlappedResult(h, &ov, &bytes, FALSE)) {
      // The records are copied out before the next read is started, because that read uses the
      // same buffer.
      for (auto& r : records(buf, bytes)) seen.push_back(r);
      ASSERT_TRUE(ReadDirectoryChangesW(h, buf, sizeof buf, TRUE, filter, nullptr, &ov, nullptr));
    } else {
      ASSERT_EQ(GetLastError(), DWORD(ERROR_IO_INCOMPLETE));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].action, FILE_ACTION_ADDED);
  EXPECT_EQ(seen[0].name, u"a");
  EXPECT_EQ(seen[1].action, FILE_ACTION_ADDED);
  EXPECT_EQ(seen[1].name, u"\u00e9t\u00e9");

  // A failed read stays failed when asked again; a new read can start.
  dirWatchSimulateReadError(ERROR_READ_FAULT);
  EXPECT_FALSE(GetOverlappedResult(h, &ov, &bytes, FALSE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_READ_FAULT));
  EXPECT_FALSE(GetOverlappedResult(h, &ov, &bytes, FALSE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_READ_FAULT));
  EXPECT_TRUE(ReadDirectoryChangesW(h, buf, sizeof buf, TRUE, filter, nullptr, &ov, nullptr));

  EXPECT_TRUE(CloseHandle(h));
  EXPECT_TRUE(CloseHandle(ov.hEvent));
  // The handle was closed two lines above, so a second close must fail and set the error checked
  // next.
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(CreateFileA((dir / "missing").c_str(), FILE_LIST_DIRECTORY, 0, nullptr, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  fs::remove_all(dir);
}

TEST(DirWatchLayer, RemovedFolderEndsTheWatch) {
  fs::path dir = makeTempDir("dirwatch-gone-");
  HANDLE h = CreateFileA(dir.c_str(), FILE_LIST_DIRECTORY, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  OVERLAPPED ov{};
  alignas(4) uint8_t buf[1024];
  ASSERT_TRUE(ReadDirectoryChangesW(h, buf, sizeof buf, TRUE, FILE_NOTIFY_CHANGE_FILE_NAME, nullptr, &ov, nullptr));
  fs::remove_all(dir);
  DWORD bytes = 0;
  bool failed = false;
  for (int i = 0; i < 400 && !failed; i++) {
    // Deleting the folder may first complete a read normally, so reads are started again until one
    // fails with something other than "not complete yet". The loop gives up after 400 tries, about
    // two seconds of sleeping.
    if (GetOverlappedResult(h, &ov, &bytes, FALSE)) {
      ASSERT_TRUE(ReadDirectoryChangesW(h, buf, sizeof buf, TRUE, FILE_NOTIFY_CHANGE_FILE_NAME, nullptr, &ov, nullptr));
    } else if (GetLastError() != DWORD(ERROR_IO_INCOMPLETE)) {
      failed = true;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  EXPECT_TRUE(failed);
  // The loop makes no further call once it has failed, so this is still the error of the failing
  // result query.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(ReadDirectoryChangesW(h, buf, sizeof buf, TRUE, FILE_NOTIFY_CHANGE_FILE_NAME, nullptr, &ov, nullptr));
  CloseHandle(h);
}

}  // namespace
