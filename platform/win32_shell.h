#pragma once
// Starting programs without waiting for them, over posix_spawn: argument vectors, never a
// shell command line. The child starts with every signal at its default action, an empty
// signal mask and only standard input, output and error open.
//
// The layer reaps its children itself (at every PeekMessageA and every start), so there are no
// process handles to close. A child that ends with a failure status (a non-zero exit or a
// signal) is remembered for platformTakeFailedChild.
#include "platform/win32.h"

struct STARTUPINFOA {
  DWORD cb;  // sizeof(STARTUPINFOA); nothing else is used
};

struct PROCESS_INFORMATION {
  void* hProcess;  // always null: see above
  void* hThread;   // always null
  DWORD dwProcessId;
  DWORD dwThreadId;
};

// applicationName: the program's path, which is also its only argument (argument zero).
// commandLine must be null (nothing here parses command lines), as must the attributes,
// the environment (the child gets ours) and the directory (the child gets ours); any other
// use fails with ERROR_INVALID_PARAMETER. A program that cannot be started (missing, not
// executable) fails with the system's error code, read with GetLastError.
BOOL CreateProcessA(const char* applicationName, char* commandLine, void* processAttributes,
                    void* threadAttributes, BOOL inheritHandles, DWORD creationFlags, void* environment,
                    const char* currentDirectory, const STARTUPINFOA* startupInfo,
                    PROCESS_INFORMATION* processInformation);

// The calling thread's error code of the last failed call (shared with platform/dirwatch.h).
DWORD GetLastError();

// ShellExecuteA results at or below 32 are errors.
enum : int { SE_ERR_FNF = 2, SE_ERR_ACCESSDENIED = 5, SE_ERR_NOASSOC = 31 };

// Only the "open" verb (or null) with no parameters: runs xdg-open (found through PATH) with
// the file or address as its one argument. Returns a value above 32 once xdg-open has started
// (whether it then finds a program is known only when it ends: platformTakeFailedChild),
// SE_ERR_FNF when xdg-open cannot be started, SE_ERR_NOASSOC for another verb or parameters.
HINSTANCE ShellExecuteA(HWND window, const char* operation, const char* file, const char* parameters,
                        const char* directory, int showCommand);

// The system's text for an error code from CreateProcessA (GetLastError), into buffer.
const char* platformProcessErrorText(DWORD error, char* buffer, int size);

// Once per child that ended with a failure: what it was started for (the program's path, or
// the file or address ShellExecuteA opened) and its status (the exit code, or 128 + the
// signal). False when no failed child is waiting. Reaps finished children first.
bool platformTakeFailedChild(char* what, int whatSize, int* status);
