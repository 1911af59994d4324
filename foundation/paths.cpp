/*
 * Finds the program's folder, turns file names into absolute canonical ones, reads modification
 * times, and holds the title and shutdown hook used on the fatal path. initBaseDir has to run
 * before resolvePath is given relative names, since those are prefixed with baseDir. Failures in
 * name resolution are logged and give an empty string, while a missing program folder ends the
 * process through fatalError, which in turn calls back here for its box and hook.
 */
#include "foundation/paths.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/log.h"
#include "platform/win32.h"

char baseDir[260];

namespace {
// Only the pointer is kept, so text given to setProgramTitle must stay valid for as long as the
// title is in use.
const char* programTitle = "Tessaril 0.06 DEMO";
void (*fatalShutdown)() = nullptr;

constexpr size_t kResultSize = 260;  // result buffer, terminator included
constexpr size_t kJoinSize = 512;    // join scratch, terminator included

// Lexical canonical form of an absolute '/' path: no "//", ".", ".."; a trailing '/' stays.
// ".." at the root stays at the root.
std::string canonicalise(const std::string& path) {
  // Invariant: out is empty (the root) or starts with '/' and has no trailing one. "/a/./b//../c/"
  // grows to "/a", then "/a/b", is cut back to "/a" by "..", becomes "/a/c", and gets its final
  // '/' after the loop.
  std::string out;
  size_t i = 0;
  const size_t n = path.size();
  while (i < n) {
    while (i < n && path[i] == '/') ++i;
    size_t j = i;
    while (j < n && path[j] != '/') ++j;
    const std::string part = path.substr(i, j - i);
    if (part.empty() || part == ".") {
      // nothing
    } else if (part == "..") {
      const size_t cut = out.rfind('/');
      out.erase(cut == std::string::npos ? 0 : cut);
    } else {
      out += '/';
      out += part;
    }
    i = j;
  }
  // An empty out means everything cancelled out, as in "/a/..", and becomes "/". It is tested
  // first, so path[n - 1] is never read for an empty path.
  if (out.empty() || path[n - 1] == '/') out += '/';
  return out;
}

// The runtime's full-path expansion: relative to the current directory, canonical by text.
bool fullPath(const std::string& name, std::string& out) {
  std::string abs = name;
  if (abs.empty() || abs[0] != '/') {
    std::error_code ec;
    std::string cwd = std::filesystem::current_path(ec).string();
    if (ec || cwd.empty()) return false;
    if (cwd.back() != '/') cwd += '/';
    abs = cwd + abs;
  }
  out = canonicalise(abs);
  return out.size() < kResultSize;
}

bool copyResult(char* result, const std::string& text, const char* name) {
  if (text.size() >= kResultSize) {
    logMessage("resolvePath: name too long: '%s'", name);
    result[0] = 0;
    return false;
  }
  memcpy(result, text.c_str(), text.size() + 1);
  return true;
}
}  // namespace

void setProgramTitle(const char* title) { programTitle = title ? title : ""; }
const char* getProgramTitle() { return programTitle; }
void setFatalShutdown(void (*shutdown)()) { fatalShutdown = shutdown; }
void (*getFatalShutdown())() { return fatalShutdown; }

namespace {
void errorBox(const char* text, bool echo) {
  logMessage("ERROR: %s", text);
  char caption[256];
  snprintf(caption, sizeof caption, "%s - FATAL ERROR", programTitle);
  platformMessageBox(text, caption, MB_ICONERROR, echo);
}
}  // namespace

void showErrorBox(const char* text) { errorBox(text, true); }
void showFatalErrorBox(const char* text) { errorBox(text, false); }

bool getExePath(char* buffer, int size) {
  if (!buffer || size <= 0) return false;
  // A path that does not fit is cut and the call returns size itself, so n must be strictly
  // smaller to count as success.
  const DWORD n = GetModuleFileNameA(nullptr, buffer, (DWORD)size);
  return n != 0 && n < (DWORD)size;
}

void cutAfterLastSlash(char* path) {
  char* slash = strrchr(path, '/');
  if (slash)
    slash[1] = 0;
  else
    path[0] = 0;
}

bool getAppDir(char* buffer, int size) {
  if (!getExePath(buffer, size)) return false;
  cutAfterLastSlash(buffer);
  return true;
}

void initBaseDir() {
  if (getAppDir(baseDir, sizeof baseDir)) return;
  // The failed attempt may have left a cut path here; it is emptied before fatalError runs the
  // shutdown hook.
  baseDir[0] = 0;
  // The larger buffer only serves the message: it tells a folder that is too long for baseDir from
  // a path that is unavailable.
  char exe[4096];
  if (!getExePath(exe, sizeof exe))
    fatalError("can't determine the program's folder: the executable's path is unavailable");
  cutAfterLastSlash(exe);
  fatalError("can't determine the program's folder: '%s' is longer than %d characters", exe,
             int(sizeof baseDir) - 1);
}

namespace {
template <class Unit>
int64_t fileTimeIn(const char* name) {
  if (!name) return 0;
  std::error_code ec;
  const auto t = std::filesystem::last_write_time(name, ec);
  if (ec) return 0;
  // The file clock may count from another epoch; to_sys converts to the system clock, which counts
  // from 1970.
  const auto sys = std::chrono::file_clock::to_sys(t);
  return std::chrono::duration_cast<Unit>(sys.time_since_epoch()).count();
}
}  // namespace

int64_t getFileTime(const char* name) { return fileTimeIn<std::chrono::seconds>(name); }
int64_t getFileTimeNs(const char* name) { return fileTimeIn<std::chrono::nanoseconds>(name); }

char* resolvePath(char* result, const char* name) {
  // Set first so that the early return for an overlong name yields "". The caller's buffer needs
  // 260 bytes.
  result[0] = 0;
  if (!name) {
    copyResult(result, baseDir, "");
    return result;
  }
  // The programs' names may carry either separator; this platform's is '/'.
  std::string n = name;
  for (char& c : n)
    if (c == '\\') c = '/';

  std::string joined;
  if (!n.empty() && n[0] == '/') {
    joined = n;
  } else {
    joined = std::string(baseDir) + n;
    // The joined text may be longer than a final result, because "." and ".." parts can still
    // shrink it below 260 characters.
    if (joined.size() >= kJoinSize) {
      logMessage("resolvePath: name too long: '%s'", name);
      return result;
    }
  }
  std::string full;
  // If expansion fails, the joined text is used as it is; copyResult still turns it into "" with a
  // log line when it has 260 characters or more.
  copyResult(result, fullPath(joined, full) ? full : joined, name);
  return result;
}
