// Program starts over posix_spawn; finished children are reaped without blocking.
#include "platform/win32_shell.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dirwatch.h"
#include "platform/sdl_window.h"

// Starts programs with posix_spawn and keeps their pids until waitpid reports that they have
// ended. CreateProcessA and ShellExecuteA check their arguments, call spawn and, on success, hand
// the pid to started. platformReapChildren drops ended children from running and copies those that
// ended badly to failed, from which platformTakeFailedChild hands them out in the order they were
// reaped. Both lists are plain globals without a lock, so the calls belong on one thread.
extern char** environ;

namespace {
struct Child {
  pid_t pid;
  std::string what;
};
std::vector<Child> running;
struct Failed {
  std::string what;
  int status;
};
std::vector<Failed> failed;

// The child's start state: default signal actions, nothing blocked, only fds 0-2.
int spawn(pid_t* pid, const char* path, char* const argv[], bool searchPath) {
  // The result is posix_spawn's own return value, 0 or an error number, so callers test that and
  // not errno.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addclosefrom_np(&files, 3);
  const int r = searchPath ? posix_spawnp(pid, path, &files, &attr, argv, environ)
                           : posix_spawn(pid, path, &files, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  return r;
}

void started(pid_t pid, const char* what) {
  // Reaping here keeps the list short in a program that starts children but seldom pumps messages.
  platformReapChildren();
  running.push_back({pid, what});
}
}  // namespace

void platformReapChildren() {
  // The index moves on only when an entry stays: erasing pulls the next child into slot i, which
  // must be looked at too.
  for (size_t i = 0; i < running.size();) {
    int status = 0;
    // WNOHANG makes waitpid return 0 for a child still running. Waiting by pid leaves children
    // started by other code alone.
    const pid_t r = waitpid(running[i].pid, &status, WNOHANG);
    if (r == 0 || (r < 0 && errno == EINTR)) {
      ++i;
      continue;
    }
    // r < 0 otherwise: someone else reaped it; its status is unknown.
    if (r > 0) {
      // Exit code 3 is kept as 3 and death by SIGKILL (9) as 128 + 9 = 137; exit code 0 is not
      // recorded.
      const int code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 0;
      if (code) failed.push_back({running[i].what, code});
    }
    running.erase(running.begin() + (long)i);
  }
}

bool platformTakeFailedChild(char* what, int whatSize, int* status) {
  platformReapChildren();
  if (failed.empty()) return false;
  if (what && whatSize > 0) snprintf(what, (size_t)whatSize, "%s", failed.front().what.c_str());
  if (status) *status = failed.front().status;
  failed.erase(failed.begin());
  return true;
}

BOOL CreateProcessA(const char* applicationName, char* commandLine, void* processAttributes, void* threadAttributes,
                    BOOL, DWORD, void* environment, const char* currentDirectory, const STARTUPINFOA*,
                    PROCESS_INFORMATION* info) {
  if (!applicationName || !*applicationName || commandLine || processAttributes || threadAttributes ||
      environment || currentDirectory) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string path = applicationName;
  // argv takes writable pointers, hence the local copy of the path.
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  if (const int r = spawn(&pid, path.c_str(), argv, false)) {
    // The errno value is stored unchanged, which lets platformProcessErrorText pass it to
    // strerror.
    SetLastError((DWORD)r);
    return FALSE;
  }
  started(pid, applicationName);
  if (info) *info = PROCESS_INFORMATION{nullptr, nullptr, (DWORD)pid, (DWORD)pid};
  return TRUE;
}

HINSTANCE ShellExecuteA(HWND, const char* operation, const char* file, const char* parameters, const char*, int) {
  if ((operation && strcmp(operation, "open") != 0) || (parameters && *parameters) || !file || !*file)
    return reinterpret_cast<HINSTANCE>(intptr_t(SE_ERR_NOASSOC));
  std::string program = "xdg-open", target = file;
  char* argv[] = {program.data(), target.data(), nullptr};
  pid_t pid = 0;
  if (const int r = spawn(&pid, "xdg-open", argv, true))
    return reinterpret_cast<HINSTANCE>(intptr_t(r == EACCES ? SE_ERR_ACCESSDENIED : SE_ERR_FNF));
  started(pid, file);
  return reinterpret_cast<HINSTANCE>(intptr_t(33));
}

const char* platformProcessErrorText(DWORD error, char* buffer, int size) {
  if (!buffer || size <= 0) return "";
  // ERROR_INVALID_PARAMETER is a Win32 code, not an errno value, so it has to be caught before
  // strerror.
  const char* text = error == ERROR_INVALID_PARAMETER ? "invalid parameter" : strerror((int)error);
  snprintf(buffer, (size_t)size, "%s", text);
  return buffer;
}
