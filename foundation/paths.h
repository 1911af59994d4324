#pragma once
// Process helpers shared by both programs: the program's folder, file-name resolution, file
// modification times, the error box, and the two per-program hooks of the fatal path
// (foundation/log.h's fatalError): the window title in the box caption and the shutdown.
// Implemented in foundation/paths.cpp.
#include <cstdint>

// The executable's folder with its trailing '/', or empty. Set once at start-up.
extern char baseDir[260];

// The title the error box puts in its caption "<title> - FATAL ERROR".
// Default "Tessaril 0.06 DEMO" (the game's); the launcher sets "Tessaril Launcher".
void setProgramTitle(const char* title);
const char* getProgramTitle();

// The program's shutdown that fatalError runs after its box (closeAllSystems in the game,
// shutdownLauncher in the launcher). Default: none. A fatal error raised while this runs
// ends the process at once with exit code 100 (no second box, no nested shutdown).
void setFatalShutdown(void (*shutdown)());
void (*getFatalShutdown())();

// Logs "ERROR: <text>", then shows a modal error box; returns when the user closes it.
void showErrorBox(const char* text);
// The same for fatalError, which has written the message to standard error already: the box
// layer does not repeat it there.
void showFatalErrorBox(const char* text);

// Full path of the running executable; false when unavailable or cut by a short buffer.
bool getExePath(char* buffer, int size);
// getExePath, cut after the last '/' (which stays); no '/' gives "". False only when
// getExePath fails. On this platform '\\' and ':' are ordinary name characters in OS paths.
bool getAppDir(char* buffer, int size);
// Fills baseDir through getAppDir, once at start-up. When the folder cannot be determined
// (or does not fit), relative names would resolve against the working directory, where anyone
// may have put files: the program stops with a fatal error naming the cause instead.
void initBaseDir();
// Cuts a path after its last '/' in place (the folder part of getAppDir).
void cutAfterLastSlash(char* path);

// Last-modification time in seconds since 1970; 0 when the file cannot be examined.
int64_t getFileTime(const char* name);
// The same in nanoseconds, at the file system's full resolution (two saves within one second
// differ); 0 when the file cannot be examined.
int64_t getFileTimeNs(const char* name);

// The absolute, canonical name of a file given relative to baseDir (260 characters with the
// terminator). Names may use '/' or '\\' as separators; every '\\' becomes '/'. A name starting
// with a separator is absolute; null gives baseDir itself. "." and ".." are resolved by text
// (the file need not exist). A name whose result would not fit gives "" and a log line.
// Returns result.
char* resolvePath(char* result, const char* name);
