// Directory watching on inotify behind the ReadDirectoryChangesW interface (platform/dirwatch.h).
#include "platform/dirwatch.h"

#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/log.h"

namespace {

// Per thread, so a failure on one thread doesn't overwrite the error another is about to read.
thread_local DWORD lastError = ERROR_SUCCESS;

enum class Kind { directory, event };

// What a HANDLE points to. lookup uses kind to refuse a handle of the wrong type, and the virtual
// destructor lets CloseHandle delete either type through this base.
struct Object {
  Kind kind;
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
};

// Only a flag: complete sets signalled and the next read clears it. GetOverlappedResult waits on
// the inotify descriptor, not on the event.
struct Event : Object {
  bool manualReset;
  bool signalled;
  Event(bool manual, bool initial) : Object(Kind::event), manualReset(manual), signalled(initial) {}
};

struct Change {
  DWORD action;
  std::string name;  // UTF-8, relative to the watched folder
};

// More changes than this waiting for reads count as lost (the read then reports 0 bytes).
constexpr size_t maxQueued = 65536;

// One open folder. CreateFileA only records the root; the first ReadDirectoryChangesW opens
// inotify and adds the watches. From then on changes collect in the kernel and in queue, also
// between reads, until GetOverlappedResult delivers them.
struct DirWatch : Object {
  std::string root;  // without a trailing '/'
  int fd = -1;
  // Filter and subtree are fixed by the first read; later reads on the same handle don't change
  // them.
  DWORD filter = 0;
  bool subtree = false;
  // Set when the root is deleted, moved or no longer watched. Changes already queued are still
  // delivered before reads start to fail.
  bool rootGone = false;
  std::unordered_map<int, std::string> paths;  // watch -> folder relative to root ("" = root)
  std::deque<Change> queue;
  bool lost = false;

  // The read: pending from ReadDirectoryChangesW to its completion in GetOverlappedResult.
  bool pending = false;
  // The OVERLAPPED and the buffer belong to the caller and must stay valid until the read
  // completes.
  OVERLAPPED* ov = nullptr;
  uint8_t* buffer = nullptr;
  DWORD bufferSize = 0;
  DWORD simulatedError = ERROR_SUCCESS;
  // The last completed read, for repeated questions about it.
  OVERLAPPED* doneOv = nullptr;
  DWORD doneError = ERROR_SUCCESS;
  DWORD doneBytes = 0;

  DirWatch() : Object(Kind::directory) {}
  ~DirWatch() override {
    // Closing the descriptor also removes every watch made on it.
    if (fd >= 0) close(fd);
  }
};

// Holds each handle given out and not yet closed, so a handle can be checked without reading the
// memory it points to.
std::unordered_set<Object*> liveObjects;

template <class T>
T* lookup(HANDLE h, Kind kind) {
  // The order of the tests matters: kind is read only after the set has confirmed that the object
  // exists.
  Object* o = static_cast<Object*>(h);
  if (!h || h == INVALID_HANDLE_VALUE || !liveObjects.count(o) || o->kind != kind) return nullptr;
  return static_cast<T*>(o);
}

BOOL fail(DWORD error) {
  lastError = error;
  return FALSE;
}

DWORD errnoToError(int e) {
  switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_DIRECTORY;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOMEM:
    case ENOSPC: return ERROR_OUTOFMEMORY;  // ENOSPC: the user's watch limit
    default: return ERROR_READ_FAULT;
  }
}

// The root's relative path is empty, so an entry directly inside it is "a" and not "/a".
std::string join(const std::string& dir, const char* name) {
  return dir.empty() ? std::string(name) : dir + "/" + name;
}

// The separator check keeps siblings apart: "a/b" is under "a", but "ab" is not.
bool under(const std::string& path, const std::string& dir) {
  return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/');
}

uint32_t watchMask(DWORD filter) {
  // The two SELF events are requested whatever the filter, because they reveal that the root
  // itself has gone. IN_ONLYDIR makes the call fail if the path no longer names a folder.
  uint32_t m = IN_ONLYDIR | IN_DELETE_SELF | IN_MOVE_SELF;
  if (filter & (FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME))
    m |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
  // A write is reported when the writer closes the file (or a time is set, as touch does), not
  // for every write() call: a log redirected into the watched folder would otherwise report
  // its own growth on every line, forever.
  if (filter & FILE_NOTIFY_CHANGE_LAST_WRITE) m |= IN_CLOSE_WRITE | IN_ATTRIB;
  if (filter & FILE_NOTIFY_CHANGE_ATTRIBUTES) m |= IN_ATTRIB;
  return m;
}

// inotify can't be asked for files or folders alone, so watchMask requests both and the choice is
// made here. A modified folder is not reported at all.
bool reported(const DirWatch& w, bool isDir, DWORD action) {
  if (action == FILE_ACTION_MODIFIED) return !isDir && (w.filter & (FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_ATTRIBUTES));
  return w.filter & (isDir ? FILE_NOTIFY_CHANGE_DIR_NAME : FILE_NOTIFY_CHANGE_FILE_NAME);
}

void enqueue(DirWatch& w, DWORD action, std::string name) {
  // When the queue is full, the new change is dropped and the older ones stay, so what is
  // delivered remains in order.
  if (w.queue.size() >= maxQueued) {
    w.lost = true;
    return;
  }
  w.queue.push_back(Change{action, std::move(name)});
}

// Watches rel (relative to the root) and, for a tree, every folder below it. With announce,
// what is found inside is reported as added: it appeared before its folder's watch existed.
bool addWatches(DirWatch& w, const std::string& rel, bool announce) {
  std::string full = rel.empty() ? w.root : w.root + "/" + rel;
  // The watched folder may be reached through a link; the folders below it are not followed.
  int wd = inotify_add_watch(w.fd, full.c_str(), watchMask(w.filter) | (rel.empty() ? 0 : IN_DONT_FOLLOW));
  // A failure at the root isn't logged, because the caller turns errno into its own error. Below
  // the root, ENOENT and ENOTDIR just mean the folder vanished or was replaced in the meantime.
  if (wd < 0) {
    if (!rel.empty() && errno != ENOENT && errno != ENOTDIR)
      logMessage("dirwatch: can't watch '%s': %s", full.c_str(), strerror(errno));
    return false;
  }
  // The watch comes before the listing, so an entry created between the two still raises an event.
  // For a folder already watched, inotify returns the same descriptor and only the stored path
  // changes.
  w.paths[wd] = rel;
  if (!w.subtree && !announce) return true;
  DIR* d = opendir(full.c_str());
  // A folder that can't be listed still keeps its own watch.
  if (!d) return true;
  // Entries are collected and the directory closed before recursing, so a deep tree doesn't hold
  // one open stream per level.
  std::vector<std::pair<std::string, bool>> entries;
  while (dirent* e = readdir(d)) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    bool isDir = e->d_type == DT_DIR;
    // Some file systems leave the type unknown. lstat doesn't follow links, so a link to a folder
    // is not taken for a folder here either.
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      isDir = lstat((full + "/" + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    entries.emplace_back(join(rel, e->d_name), isDir);
  }
  closedir(d);
  for (auto& [name, isDir] : entries) {
    if (announce && reported(w, isDir, FILE_ACTION_ADDED)) enqueue(w, FILE_ACTION_ADDED, name);
    // Symbolic links are not followed: d_type says DT_LNK for them.
    if (isDir && w.subtree) addWatches(w, name, announce);
  }
  // The results for subfolders are ignored: one that can't be watched doesn't fail the rest of the
  // tree.
  return true;
}

void removeWatchesUnder(DirWatch& w, const std::string& rel) {
  for (auto it = w.paths.begin(); it != w.paths.end();) {
    if (under(it->second, rel)) {
      // The kernel answers with an IN_IGNORED event for this descriptor. Its path is already
      // erased by then, so translate passes over it.
      inotify_rm_watch(w.fd, it->first);
      it = w.paths.erase(it);
    } else {
      ++it;
    }
  }
}

// An inotify watch follows the folder itself, so only the stored names change: renaming "a" to
// "b/c" turns "a/x" into "b/c/x".
void renameWatchesUnder(DirWatch& w, const std::string& from, const std::string& to) {
  for (auto& [wd, path] : w.paths)
    if (under(path, from)) path = to + path.substr(from.size());
}

// Turns one batch of inotify events into queued changes.
void translate(DirWatch& w, const uint8_t* data, size_t size) {
  // Renames come as a MOVED_FROM / MOVED_TO pair with one cookie.
  struct Ev {
    const inotify_event* e;
    std::string name;
  };
  // The batch is split into events before any is handled, so that a MOVED_FROM can look ahead for
  // its partner. The entries point into data.
  std::vector<Ev> evs;
  for (size_t off = 0; off + sizeof(inotify_event) <= size;) {
    const inotify_event* e = reinterpret_cast<const inotify_event*>(data + off);
    // Events vary in length: len covers the name with its padding, and is 0 for an event about the
    // watched folder itself, which then takes that folder's path.
    off += sizeof(inotify_event) + e->len;
    std::string name;
    auto it = w.paths.find(e->wd);
    if (it != w.paths.end()) name = e->len ? join(it->second, e->name) : it->second;
    evs.push_back(Ev{e, std::move(name)});
  }
  std::unordered_map<uint32_t, std::string> movedFrom;  // cookie -> old name, within the batch
  for (size_t i = 0; i < evs.size(); i++) {
    const inotify_event* e = evs[i].e;
    const std::string& name = evs[i].name;
    uint32_t m = e->mask;
    // An overflow belongs to no watch, so it has to be handled before the path lookup would skip
    // it.
    if (m & IN_Q_OVERFLOW) {
      w.lost = true;
      continue;
    }
    auto it = w.paths.find(e->wd);
    bool isRoot = it != w.paths.end() && it->second.empty();
    // The kernel has already dropped this watch, so only the map entry is left to remove.
    if (m & IN_IGNORED) {
      if (isRoot) w.rootGone = true;
      if (it != w.paths.end()) w.paths.erase(it);
      continue;
    }
    if (it == w.paths.end()) continue;  // a folder that is no longer watched
    if (m & (IN_DELETE_SELF | IN_MOVE_SELF)) {
      // Below the root, the parent's DELETE / MOVED_FROM has already said it all.
      if (isRoot) {
        // Our names would be wrong from here on.
        w.rootGone = true;
        removeWatchesUnder(w, "");
      }
      continue;
    }
    bool isDir = m & IN_ISDIR;
    if (m & IN_CREATE) {
      if (reported(w, isDir, FILE_ACTION_ADDED)) enqueue(w, FILE_ACTION_ADDED, name);
      // After mkdir -p a/b the kernel may report only a, since b existed before a was watched;
      // listing a finds b and queues it too.
      if (isDir && w.subtree) addWatches(w, name, true);
    } else if (m & IN_DELETE) {
      // The watch of a deleted folder is left alone here; its IN_IGNORED event removes the path.
      if (reported(w, isDir, FILE_ACTION_REMOVED)) enqueue(w, FILE_ACTION_REMOVED, name);
    } else if (m & IN_MOVED_FROM) {
      bool paired = false;
      // Only the current batch is searched. A pair split across two reads is reported as a removal
      // and then an addition.
      for (size_t j = i + 1; j < evs.size() && !paired; j++)
        paired = (evs[j].e->mask & IN_MOVED_TO) && evs[j].e->cookie == e->cookie;
      if (paired) {
        movedFrom[e->cookie] = name;
      } else if (isDir) {
        // The folder left the tree but its watches would go with it and report changes elsewhere,
        // so they are removed.
        removeWatchesUnder(w, name);
      }
      DWORD action = paired ? FILE_ACTION_RENAMED_OLD_NAME : FILE_ACTION_REMOVED;
      if (reported(w, isDir, action)) enqueue(w, action, name);
    } else if (m & IN_MOVED_TO) {
      auto from = movedFrom.find(e->cookie);
      bool paired = from != movedFrom.end();
      // A renamed folder keeps its watches under new names. One that came from outside needs new
      // watches, and only the folder itself is reported, not its contents.
      if (isDir && w.subtree) {
        if (paired) renameWatchesUnder(w, from->second, name);
        else addWatches(w, name, false);
      }
      // Erased only after the old name has been used for the rename above.
      if (paired) movedFrom.erase(from);
      DWORD action = paired ? FILE_ACTION_RENAMED_NEW_NAME : FILE_ACTION_ADDED;
      if (reported(w, isDir, action)) enqueue(w, action, name);
    } else if (m & (IN_CLOSE_WRITE | IN_ATTRIB)) {
      if (reported(w, isDir, FILE_ACTION_MODIFIED)) enqueue(w, FILE_ACTION_MODIFIED, name);
    }
  }
}

// Reads what inotify has without waiting. False with the error when the read really failed.
bool drain(DirWatch& w, DWORD& error) {
  // Aligned because translate reads the event structs in place.
  alignas(inotify_event) uint8_t buf[16384];
  for (;;) {
    ssize_t n = read(w.fd, buf, sizeof buf);
    if (n > 0) {
      translate(w, buf, size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The descriptor is non-blocking, so this is the normal end: everything waiting has been read.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    error = n == 0 ? ERROR_READ_FAULT : errnoToError(errno);
    return false;
  }
}

// Decodes UTF-8 by hand, because Linux file names may hold any bytes. Bad input never fails the
// conversion.
std::u16string toUtf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = (unsigned char)s[i];
    uint32_t cp;
    int len;
    if (c < 0x80) {
      cp = c, len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F, len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F, len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07, len = 4;
    } else {
      cp = 0xFFFD, len = 1;
    }
    // A sequence cut off by the end of the string is refused before its missing bytes are read.
    bool ok = i + len <= s.size();
    for (int k = 1; ok && k < len; k++) {
      unsigned char cc = (unsigned char)s[i + k];
      ok = (cc & 0xC0) == 0x80;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // The smallest code point each length may encode. It refuses overlong forms: C0 80 would
    // decode to 0, which is below 0x80.
    static const uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (!ok || (len > 1 && cp < minimum[len]) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      // A name that is not UTF-8: each bad byte shows as a replacement character.
      cp = 0xFFFD, len = 1;
    }
    // After a bad sequence len is 1, so decoding resumes at the very next byte and a valid
    // character there is kept.
    i += len;
    if (cp >= 0x10000) {
      // Above 0xFFFF a surrogate pair is needed: 0x1F600 less 0x10000 is 0xF600, which gives D83D
      // and DE00.
      cp -= 0x10000;
      out += char16_t(0xD800 + (cp >> 10));
      out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      out += char16_t(cp);
    }
  }
  return out;
}

// Fills the read's buffer with as many queued changes as fit; returns the byte count.
DWORD fillRecords(DirWatch& w) {
  DWORD used = 0;
  FILE_NOTIFY_INFORMATION* previous = nullptr;
  const DWORD head = offsetof(FILE_NOTIFY_INFORMATION, FileName);
  while (!w.queue.empty()) {
    std::u16string name = toUtf16(w.queue.front().name);
    DWORD nameBytes = DWORD(name.size() * sizeof(char16_t));
    // Rounded up to four bytes so the next record starts aligned: a 12-byte head and a
    // three-letter name make 18, which becomes 20.
    DWORD size = (head + nameBytes + 3) & ~3u;
    if (size > w.bufferSize - used) {
      if (used == 0) {
        // Larger than the whole buffer: it can never be delivered.
        w.queue.pop_front();
        w.lost = true;
        continue;
      }
      // The rest stays queued for the next read.
      break;
    }
    auto* rec = reinterpret_cast<FILE_NOTIFY_INFORMATION*>(w.buffer + used);
    // Zeroing leaves NextEntryOffset at 0, which marks the last record. It is filled in only when
    // another record follows.
    memset(rec, 0, size);
    rec->Action = w.queue.front().action;
    rec->FileNameLength = nameBytes;
    memcpy(rec->FileName, name.data(), nameBytes);
    if (previous) previous->NextEntryOffset = DWORD(reinterpret_cast<uint8_t*>(rec) - reinterpret_cast<uint8_t*>(previous));
    previous = rec;
    used += size;
    w.queue.pop_front();
  }
  return used;
}

// Needs a pending read, since it writes through w.ov. The result goes both to the caller's
// OVERLAPPED and to the done fields, from which reportDone answers. An event handle that is null
// or already closed is ignored.
void complete(DirWatch& w, DWORD error, DWORD bytes) {
  w.pending = false;
  w.doneOv = w.ov;
  w.doneError = error;
  w.doneBytes = bytes;
  w.ov->Internal = error;
  w.ov->InternalHigh = bytes;
  if (Event* ev = lookup<Event>(w.ov->hEvent, Kind::event)) ev->signalled = true;
  w.ov = nullptr;
  w.buffer = nullptr;
}

// Completes the pending read when there is something to report. True when it completed.
bool tryComplete(DirWatch& w) {
  if (w.simulatedError != ERROR_SUCCESS) {
    DWORD e = w.simulatedError;
    // Cleared before completing, so a simulated error hits one read only.
    w.simulatedError = ERROR_SUCCESS;
    complete(w, e, 0);
    return true;
  }
  DWORD error = ERROR_SUCCESS;
  bool readOk = w.rootGone || drain(w, error);
  // The order decides what the caller learns first: queued changes, then a loss, then a read
  // error, and last that the root is gone. So changes seen before a failure still arrive.
  if (!w.queue.empty()) {
    complete(w, ERROR_SUCCESS, fillRecords(w));
  } else if (w.lost) {
    w.lost = false;
    complete(w, ERROR_SUCCESS, 0);
  } else if (!readOk) {
    complete(w, error, 0);
  } else if (w.rootGone) {
    complete(w, ERROR_ACCESS_DENIED, 0);
  } else {
    return false;
  }
  return true;
}

BOOL reportDone(const DirWatch& w, LPDWORD bytes) {
  // The byte count is stored even when the read failed; it is 0 then.
  if (bytes) *bytes = w.doneBytes;
  if (w.doneError != ERROR_SUCCESS) return fail(w.doneError);
  return TRUE;
}

}  // namespace

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  if (!lpFileName) {
    fail(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Only opening an existing folder for listing is supported; anything else is refused before the
  // path is looked at.
  if (!(dwDesiredAccess & FILE_LIST_DIRECTORY) || dwCreationDisposition != OPEN_EXISTING ||
      !(dwFlagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS)) {
    fail(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  if (stat(lpFileName, &st) != 0) {
    fail(errno == ENOENT ? ERROR_FILE_NOT_FOUND : errnoToError(errno));
    return INVALID_HANDLE_VALUE;
  }
  if (!S_ISDIR(st.st_mode)) {
    fail(ERROR_DIRECTORY);
    return INVALID_HANDLE_VALUE;
  }
  auto* w = new (std::nothrow) DirWatch;
  if (!w) {
    fail(ERROR_OUTOFMEMORY);
    return INVALID_HANDLE_VALUE;
  }
  // Paths are later built by adding "/" and a name, so trailing slashes are cut: "/a//" becomes
  // "/a", while "/" alone stays.
  w->root = lpFileName;
  while (w->root.size() > 1 && w->root.back() == '/') w->root.pop_back();
  liveObjects.insert(w);
  return w;
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                    LPCSTR lpName) {
  if (lpName) {
    fail(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto* ev = new (std::nothrow) Event(bManualReset != FALSE, bInitialState != FALSE);
  if (!ev) {
    fail(ERROR_OUTOFMEMORY);
    return nullptr;
  }
  liveObjects.insert(ev);
  return ev;
}

BOOL CloseHandle(HANDLE hObject) {
  Object* o = static_cast<Object*>(hObject);
  // Erasing doubles as the validity check, so closing a handle twice fails without touching the
  // deleted object.
  if (!hObject || hObject == INVALID_HANDLE_VALUE || !liveObjects.erase(o)) return fail(ERROR_INVALID_HANDLE);
  delete o;
  return TRUE;
}

// Starts a read without looking for changes; those are collected, and the event set, only inside
// GetOverlappedResult.
BOOL ReadDirectoryChangesW(HANDLE hDirectory, void* lpBuffer, DWORD nBufferLength, BOOL bWatchSubtree,
                           DWORD dwNotifyFilter, LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped,
                           LPOVERLAPPED_COMPLETION_ROUTINE lpCompletionRoutine) {
  DirWatch* w = lookup<DirWatch>(hDirectory, Kind::directory);
  if (!w) return fail(ERROR_INVALID_HANDLE);
  if (!lpOverlapped || lpCompletionRoutine) return fail(ERROR_NOT_SUPPORTED);
  // A handle takes one read at a time, and the buffer must hold at least one record structure.
  if (!lpBuffer || nBufferLength < sizeof(FILE_NOTIFY_INFORMATION) || !dwNotifyFilter || w->pending)
    return fail(ERROR_INVALID_PARAMETER);
  if (w->rootGone) return fail(ERROR_ACCESS_DENIED);
  if (w->fd < 0) {
    w->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (w->fd < 0) return fail(errnoToError(errno));
    w->filter = dwNotifyFilter;
    w->subtree = bWatchSubtree != FALSE;
    if (!addWatches(*w, "", false)) {
      // Read before close, which may change errno. The cleanup lets a later call start again from
      // nothing.
      DWORD e = errnoToError(errno);
      close(w->fd);
      w->fd = -1;
      w->paths.clear();
      return fail(e);
    }
  }
  w->pending = true;
  w->ov = lpOverlapped;
  w->buffer = static_cast<uint8_t*>(lpBuffer);
  w->bufferSize = nBufferLength;
  lpOverlapped->Internal = STATUS_PENDING;
  lpOverlapped->InternalHigh = 0;
  // Cleared for the new read, so a signal left by the previous one isn't mistaken for its
  // completion.
  if (Event* ev = lookup<Event>(lpOverlapped->hEvent, Kind::event)) ev->signalled = false;
  if (lpBytesReturned) *lpBytesReturned = 0;
  return TRUE;
}

BOOL GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred,
                         BOOL bWait) {
  DirWatch* w = lookup<DirWatch>(hFile, Kind::directory);
  if (!w) return fail(ERROR_INVALID_HANDLE);
  if (!lpOverlapped) return fail(ERROR_INVALID_PARAMETER);
  // A pending read takes precedence, so an OVERLAPPED used again refers to the new read and not to
  // the old result.
  if (!w->pending || w->ov != lpOverlapped) {
    if (w->doneOv == lpOverlapped) return reportDone(*w, lpNumberOfBytesTransferred);
    return fail(ERROR_INVALID_PARAMETER);
  }
  while (!tryComplete(*w)) {
    if (!bWait) return fail(ERROR_IO_INCOMPLETE);
    pollfd p{w->fd, POLLIN, 0};
    // Blocks until inotify has something. An event that yields nothing to report, or an
    // interrupted poll, simply leads to another round.
    poll(&p, 1, -1);
  }
  return reportDone(*w, lpNumberOfBytesTransferred);
}

// Sets the error on every open folder; each one's next completion attempt returns it once, ahead
// of any queued changes. ERROR_SUCCESS cancels an error not yet delivered.
void dirWatchSimulateReadError(DWORD error) {
  for (Object* o : liveObjects)
    if (o->kind == Kind::directory) static_cast<DirWatch*>(o)->simulatedError = error;
}
