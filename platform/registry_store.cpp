// The per-user registry store: one text file per key under $XDG_CONFIG_HOME/registry.
// The file format is described in platform/win32_registry.h.
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/log.h"
#include "platform/win32_registry.h"

struct HKEY__ {
  std::string path;  // the key's folder path; its values are in path + ".reg"
  REGSAM access;
};

namespace {

LONG simulatedWriteError = ERROR_SUCCESS;

bool isPredefined(HKEY key) { return key == HKEY_CURRENT_USER; }

std::string configHome() {
  const char* xdg = getenv("XDG_CONFIG_HOME");
  // XDG rules: a relative XDG_CONFIG_HOME is ignored.
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = getenv("HOME");
  if (home && home[0]) return std::string(home) + "/.config";
  passwd pw, *found = nullptr;
  char buf[4096];
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir)
    return std::string(found->pw_dir) + "/.config";
  return std::string();
}

LONG errnoToError(int e, LONG fallback) {
  switch (e) {
    case ENOENT:
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENOMEM: return ERROR_OUTOFMEMORY;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    default: return fallback;
  }
}

// The folder path of base\subKey. Components become path components, so the ones that would
// mean something else to the file system are refused.
LONG keyPath(HKEY base, LPCSTR subKey, std::string& out) {
  if (isPredefined(base)) {
    std::string home = configHome();
    if (home.empty()) return ERROR_PATH_NOT_FOUND;
    out = home + "/registry";
  } else if (base) {
    out = base->path;
  } else {
    return ERROR_INVALID_HANDLE;
  }
  if (!subKey) return ERROR_SUCCESS;
  const char* p = subKey;
  while (*p) {
    const char* end = strchr(p, '\\');
    size_t n = end ? size_t(end - p) : strlen(p);
    std::string part(p, n);
    if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos)
      return ERROR_INVALID_NAME;
    out += '/';
    out += part;
    if (!end) break;
    p = end + 1;  // a single trailing separator is accepted
  }
  return ERROR_SUCCESS;
}

bool isDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Each problem with a key file is logged once while it stays the same: the programs read a
// key once per value, and a damaged or unreadable file would repeat its lines for each.
// Per file, the last report (a problem, or the text whose unreadable lines were listed).
std::unordered_map<std::string, size_t> lastReport;

bool isNewReport(const std::string& file, std::string_view what) {
  const size_t h = std::hash<std::string_view>()(what);
  auto [it, added] = lastReport.try_emplace(file, h);
  if (added) return true;
  if (it->second == h) return false;
  it->second = h;
  return true;
}

void reportUnreadable(const std::string& file, int e) {
  const std::string text = "registry: can't read '" + file + "': " + strerror(e);
  if (isNewReport(file, text)) logMessage("%s", text.c_str());
}

bool exists(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return true;
  // The store is there but hidden behind a folder it may not search: say so.
  if (errno != ENOENT && errno != ENOTDIR) reportUnreadable(path, errno);
  return false;
}

bool keyExists(const std::string& path) { return exists(path + ".reg") || isDir(path); }

// mkdir -p; the registry folders are private to the user.
LONG makeDirs(const std::string& path) {
  for (size_t i = 1; i <= path.size(); i++) {
    if (i < path.size() && path[i] != '/') continue;
    std::string dir = path.substr(0, i);
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errnoToError(errno, ERROR_WRITE_FAULT);
    if (!isDir(dir)) return ERROR_PATH_NOT_FOUND;
  }
  return ERROR_SUCCESS;
}

HKEY newKey(const std::string& path, REGSAM access) {
  HKEY k = new (std::nothrow) HKEY__;
  if (k) {
    k->path = path;
    k->access = access;
  }
  return k;
}

// ---- Key files ----

struct Entry {
  bool isValue;      // false: a comment, blank or unreadable line kept verbatim in raw
  std::string raw;   // the line as it stood in the file, without its '\n'
  std::string name;
  DWORD type;
  std::string data;  // the stored bytes (REG_DWORD: 4 little-endian bytes)
};

bool sameName(const std::string& a, const char* b) {
  size_t n = strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; i++) {
    unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

Entry* findValue(std::vector<Entry>& entries, const char* name) {
  for (Entry& e : entries)
    if (e.isValue && sameName(e.name, name)) return &e;
  return nullptr;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void appendQuoted(std::string& out, const std::string& bytes) {
  static const char hex[] = "0123456789ABCDEF";
  out += '"';
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c <= 0x7E && c != '"' && c != '%') {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  out += '"';
}

// A quoted field at s[i]; on success i is just past the closing quote.
bool parseQuoted(const std::string& s, size_t& i, std::string& out) {
  if (i >= s.size() || s[i] != '"') return false;
  out.clear();
  for (i++; i < s.size(); i++) {
    char c = s[i];
    if (c == '"') {
      i++;
      return true;
    }
    if (c == '%') {
      int hi = i + 2 < s.size() ? hexDigit(s[i + 1]) : -1;
      int lo = hi >= 0 ? hexDigit(s[i + 2]) : -1;
      if (lo < 0) return false;
      out += char(hi * 16 + lo);
      i += 2;
    } else if ((unsigned char)c < 0x20 || (unsigned char)c > 0x7E) {
      return false;  // the writer escapes these: this line was damaged
    } else {
      out += c;
    }
  }
  return false;  // no closing quote
}

bool parseValueLine(std::string line, Entry& e) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  size_t i;
  if (line.compare(0, 6, "dword ") == 0) {
    e.type = REG_DWORD;
    i = 6;
  } else if (line.compare(0, 3, "sz ") == 0) {
    e.type = REG_SZ;
    i = 3;
  } else {
    return false;
  }
  if (!parseQuoted(line, i, e.name) || i >= line.size() || line[i] != ' ') return false;
  i++;
  if (e.type == REG_SZ) return parseQuoted(line, i, e.data) && i == line.size();
  if (i == line.size()) return false;
  uint64_t v = 0;
  for (; i < line.size(); i++) {
    if (line[i] < '0' || line[i] > '9') return false;
    v = v * 10 + uint64_t(line[i] - '0');
    if (v > 0xFFFFFFFFu) return false;
  }
  DWORD d = DWORD(v);
  e.data.assign(reinterpret_cast<const char*>(&d), 4);
  return true;
}

bool isCommentOrBlank(const std::string& line) {
  for (char c : line) {
    if (c == '#') return true;
    if (c != ' ' && c != '\t' && c != '\r') return false;
  }
  return true;
}

std::string lowerAscii(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return out;
}

// One pass over the text; the values seen so far are kept in a set, so a long file costs no
// more than its length. Unreadable and repeated lines are logged unless this very text was
// already reported.
void parseKeyFile(const std::string& file, const std::string& text, std::vector<Entry>& entries) {
  const bool report = isNewReport(file, text);
  std::unordered_set<std::string> names;
  size_t start = 0;
  int lineNo = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string::npos ? text.size() : nl;
    lineNo++;
    Entry e{false, text.substr(start, end - start), std::string(), REG_NONE, std::string()};
    if (!isCommentOrBlank(e.raw)) {
      Entry v = e;
      if (!parseValueLine(e.raw, v)) {
        if (report) logMessage("registry: %s(%d): unreadable value skipped", file.c_str(), lineNo);
      } else if (!names.insert(lowerAscii(v.name)).second) {
        if (report)
          logMessage("registry: %s(%d): second value '%s' skipped", file.c_str(), lineNo, v.name.c_str());
      } else {
        v.isValue = true;
        e = std::move(v);
      }
    }
    entries.push_back(std::move(e));
    start = end + 1;
  }
}

// Far beyond any real settings key; a bigger file is not a key file.
constexpr size_t kMaxKeyFileSize = 1 << 20;

// A missing file is an empty key; a file that exists but cannot be read is an error, so that a
// write never replaces values it could not see. Only a regular file of at most 1 MiB is read:
// a FIFO would block, a device (a link to /dev/zero) would never end.
LONG loadKey(const std::string& keyPathStr, std::vector<Entry>& entries) {
  std::string file = keyPathStr + ".reg";
  int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return ERROR_SUCCESS;
    int e = errno;
    reportUnreadable(file, e);
    return errnoToError(e, ERROR_READ_FAULT);
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    if (isNewReport(file, "not a regular file"))
      logMessage("registry: '%s' is not a regular file: not read", file.c_str());
    return ERROR_READ_FAULT;
  }
  std::string text;
  char buf[8192];
  for (;;) {
    ssize_t n = text.size() <= kMaxKeyFileSize ? read(fd, buf, sizeof buf) : 0;
    if (n > 0) {
      text.append(buf, size_t(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      int e = errno;
      close(fd);
      reportUnreadable(file, e);
      return errnoToError(e, ERROR_READ_FAULT);
    }
  }
  close(fd);
  if (text.size() > kMaxKeyFileSize) {
    if (isNewReport(file, "too large"))
      logMessage("registry: '%s' is larger than 1 MiB: not read", file.c_str());
    return ERROR_FILE_TOO_LARGE;
  }
  parseKeyFile(file, text, entries);
  return ERROR_SUCCESS;
}

std::string keyHeader() {
  return "# Registry key file: one value per line.\n"
         "#   dword \"<name>\" <decimal>\n"
         "#   sz \"<name>\" \"<text>\"   (bytes outside 0x20-0x7E, '\"' and '%' written as %XX)\n";
}

LONG writeAll(int fd, const std::string& text) {
  if (simulatedWriteError != ERROR_SUCCESS) {
    LONG e = simulatedWriteError;
    simulatedWriteError = ERROR_SUCCESS;
    return e;
  }
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return errnoToError(n < 0 ? errno : ENOSPC, ERROR_WRITE_FAULT);
    done += size_t(n);
  }
  return fsync(fd) == 0 ? ERROR_SUCCESS : errnoToError(errno, ERROR_WRITE_FAULT);
}

// Temporary file in the key's folder, then rename over the key file: readers see the old or
// the new file, never a part of one.
LONG saveKeyText(const std::string& keyPathStr, const std::string& text) {
  std::string file = keyPathStr + ".reg";
  size_t slash = file.rfind('/');
  std::string dir = file.substr(0, slash);
  LONG r = makeDirs(dir);
  if (r != ERROR_SUCCESS) return r;
  std::string tmp = dir + "/." + file.substr(slash + 1) + ".XXXXXX";
  int fd = mkostemp(&tmp[0], O_CLOEXEC);
  if (fd < 0) return errnoToError(errno, ERROR_WRITE_FAULT);
  r = writeAll(fd, text);
  if (close(fd) != 0 && r == ERROR_SUCCESS) r = errnoToError(errno, ERROR_WRITE_FAULT);
  if (r == ERROR_SUCCESS && rename(tmp.c_str(), file.c_str()) != 0) r = errnoToError(errno, ERROR_WRITE_FAULT);
  if (r != ERROR_SUCCESS) {
    unlink(tmp.c_str());
    logMessage("registry: can't write '%s' (error %d)", file.c_str(), int(r));
    return r;
  }
  // The rename itself reaches the disk with the folder.
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return ERROR_SUCCESS;
}

std::string formatKey(const std::vector<Entry>& entries) {
  std::string out;
  for (const Entry& e : entries) {
    if (!e.isValue) {
      out += e.raw;
    } else if (e.type == REG_DWORD) {
      DWORD d;
      memcpy(&d, e.data.data(), 4);
      out += "dword ";
      appendQuoted(out, e.name);
      out += ' ';
      out += std::to_string(d);
    } else {
      out += "sz ";
      appendQuoted(out, e.name);
      out += ' ';
      appendQuoted(out, e.data);
    }
    out += '\n';
  }
  return out;
}

// The values of an open key, for a handle that has the access right.
LONG loadValues(HKEY key, REGSAM right, std::string& path, std::vector<Entry>& entries) {
  if (!key) return ERROR_INVALID_HANDLE;
  if (!isPredefined(key) && !(key->access & right)) return ERROR_ACCESS_DENIED;
  LONG r = keyPath(key, nullptr, path);
  return r != ERROR_SUCCESS ? r : loadKey(path, entries);
}

}  // namespace

void regStoreSimulateWriteError(LONG error) { simulatedWriteError = error; }

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  std::string path;
  LONG r = keyPath(hKey, lpSubKey, path);
  if (r != ERROR_SUCCESS) return r;
  bool root = isPredefined(hKey) && (!lpSubKey || !*lpSubKey);
  if (!root && !keyExists(path)) return ERROR_FILE_NOT_FOUND;
  *phkResult = newKey(path, samDesired);
  return *phkResult ? ERROR_SUCCESS : ERROR_OUTOFMEMORY;
}

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                     LPDWORD lpdwDisposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  std::string path;
  LONG r = keyPath(hKey, lpSubKey, path);
  if (r != ERROR_SUCCESS) return r;
  bool created = false;
  bool root = isPredefined(hKey) && (!lpSubKey || !*lpSubKey);
  if (!root && !keyExists(path)) {
    r = saveKeyText(path, keyHeader());
    if (r != ERROR_SUCCESS) return r;
    created = true;
  }
  *phkResult = newKey(path, samDesired);
  if (!*phkResult) return ERROR_OUTOFMEMORY;
  if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                      LPBYTE lpData, LPDWORD lpcbData) {
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  std::string path;
  std::vector<Entry> entries;
  LONG r = loadValues(hKey, KEY_QUERY_VALUE, path, entries);
  if (r != ERROR_SUCCESS) return r;
  const Entry* e = findValue(entries, lpValueName ? lpValueName : "");
  if (!e) return ERROR_FILE_NOT_FOUND;
  if (lpType) *lpType = e->type;
  DWORD size = DWORD(e->data.size());
  if (lpData) {
    if (*lpcbData < size) {
      *lpcbData = size;
      return ERROR_MORE_DATA;
    }
    memcpy(lpData, e->data.data(), size);
  }
  if (lpcbData) *lpcbData = size;
  return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                    DWORD cbData) {
  if (dwType != REG_SZ && dwType != REG_DWORD) return ERROR_INVALID_PARAMETER;
  if ((dwType == REG_DWORD && cbData != 4) || (!lpData && cbData)) return ERROR_INVALID_PARAMETER;
  std::string path;
  std::vector<Entry> entries;
  LONG r = loadValues(hKey, KEY_SET_VALUE, path, entries);
  if (r != ERROR_SUCCESS) return r;
  if (entries.empty()) {
    // A new or emptied key file starts with the format note.
    std::vector<Entry> header;
    parseKeyFile(path, keyHeader(), header);
    entries = std::move(header);
  }
  const char* name = lpValueName ? lpValueName : "";
  Entry* e = findValue(entries, name);
  if (!e) {
    entries.push_back(Entry{true, std::string(), name, REG_NONE, std::string()});
    e = &entries.back();
  }
  e->type = dwType;
  if (cbData) e->data.assign(reinterpret_cast<const char*>(lpData), cbData);
  else e->data.clear();
  return saveKeyText(path, formatKey(entries));
}

LONG RegCloseKey(HKEY hKey) {
  if (!hKey) return ERROR_INVALID_HANDLE;
  if (!isPredefined(hKey)) delete hKey;
  return ERROR_SUCCESS;
}
