#include "foundation/dirWatcher.h"

#include <cstddef>
#include <cstring>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "platform/dirwatch.h"

namespace {

HANDLE watchDir = INVALID_HANDLE_VALUE;
OVERLAPPED watchOverlapped;
bool readPending = false;
alignas(DWORD) uint8_t notifyBuffer[64000];

// UTF-16 to UTF-8 into out (at most size - 1 bytes and a terminator); the byte count, 0 when
// the name does not fit (or is empty).
int toUtf8(const WCHAR* s, int count, char* out, int size) {
  int n = 0;
  for (int i = 0; i < count; i++) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      i++;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // an unpaired surrogate
    }
    char b[4];
    int len;
    if (c < 0x80) {
      b[0] = char(c), len = 1;
    } else if (c < 0x800) {
      b[0] = char(0xC0 | (c >> 6)), b[1] = char(0x80 | (c & 0x3F)), len = 2;
    } else if (c < 0x10000) {
      b[0] = char(0xE0 | (c >> 12)), b[1] = char(0x80 | ((c >> 6) & 0x3F)), b[2] = char(0x80 | (c & 0x3F)), len = 3;
    } else {
      b[0] = char(0xF0 | (c >> 18)), b[1] = char(0x80 | ((c >> 12) & 0x3F)), b[2] = char(0x80 | ((c >> 6) & 0x3F)),
      b[3] = char(0x80 | (c & 0x3F)), len = 4;
    }
    if (n + len > size - 1) return 0;
    memcpy(out + n, b, size_t(len));
    n += len;
  }
  out[n] = 0;
  return n;
}

void logRecords(DWORD bytes) {
  DWORD offset = 0;
  const DWORD head = offsetof(FILE_NOTIFY_INFORMATION, FileName);
  // A completion with no records (changes were lost) logs nothing.
  while (offset + head <= bytes) {
    auto* rec = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(notifyBuffer + offset);
    if (offset + head + rec->FileNameLength > bytes) break;
    char name[260];
    if (toUtf8(rec->FileName, int(rec->FileNameLength / sizeof(WCHAR)), name, sizeof name) > 0) {
      switch (rec->Action) {
        case FILE_ACTION_ADDED:
        case FILE_ACTION_RENAMED_NEW_NAME: logMessage("file added '%s'", name); break;
        case FILE_ACTION_REMOVED:
        case FILE_ACTION_RENAMED_OLD_NAME: logMessage("file removed '%s'", name); break;
        default: logMessage("file changed '%s'", name); break;
      }
    }
    if (rec->NextEntryOffset == 0) break;
    offset += rec->NextEntryOffset;
  }
}

}  // namespace

void openDirWatcher() {
  watchDir = CreateFileA(baseDir, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  memset(&watchOverlapped, 0, sizeof watchOverlapped);
  watchOverlapped.hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  readPending = false;
  pollDirWatcher();
}

void pollDirWatcher() {
  if (watchDir == INVALID_HANDLE_VALUE || !watchOverlapped.hEvent) return;
  if (!readPending) {
    readPending = ReadDirectoryChangesW(watchDir, notifyBuffer, sizeof notifyBuffer, TRUE,
                                        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                            FILE_NOTIFY_CHANGE_LAST_WRITE,
                                        nullptr, &watchOverlapped, nullptr);
    if (!readPending) return;
  }
  DWORD bytes = 0;
  if (!GetOverlappedResult(watchDir, &watchOverlapped, &bytes, FALSE)) {
    // Only a read that is still running stays pending; a failed one is started again, or the
    // watcher would fall silent for good.
    if (GetLastError() != ERROR_IO_INCOMPLETE) readPending = false;
    return;
  }
  logRecords(bytes);
  readPending = false;
}

void closeDirWatcher() {
  if (watchDir != INVALID_HANDLE_VALUE) {
    CloseHandle(watchDir);
    watchDir = INVALID_HANDLE_VALUE;
  }
  // The event goes with it, so a later open starts clean.
  if (watchOverlapped.hEvent) {
    CloseHandle(watchOverlapped.hEvent);
    watchOverlapped.hEvent = nullptr;
  }
  readPending = false;
}
