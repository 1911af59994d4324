#pragma once
// One Squirrel VM together with the script files it has run, so that files edited while the
// game runs can run again in the same VM. Scripts load others with `include(fileName)`, which
// runs a file the first time it is named (by its resolved path, in any letter case) and does
// nothing afterwards. The owner polls filesChanged and re-runs the changed files, in the order
// they were first included, with reloadScripts.
#include <cstdint>

#include "cont/DynArray.h"
#include "script/sqbind.h"

struct WatchedScript {
  char path[260];  // resolved full path
  // Modification time at the file system's full resolution (nanoseconds), 0 when unreadable:
  // two saves within one second are two changes.
  int64_t mtime;
};

class SqReloadableVM {
 public:
  HSQUIRRELVM vm;                // null while closed
  DynArray<WatchedScript> files;  // in the order of first inclusion; outlives closeVM

  explicit SqReloadableVM(HSQUIRRELVM vm = nullptr) : vm(vm) {}
  virtual ~SqReloadableVM();
  SqReloadableVM(const SqReloadableVM&) = delete;
  SqReloadableVM& operator=(const SqReloadableVM&) = delete;

  // Closes any open VM, then makes a new one with include and the math and string libraries.
  virtual bool openVM(SQInteger stackSize);
  virtual void closeVM();
  // Runs name (relative to the executable's folder) unless it already ran; false when it fails.
  virtual bool includeScript(const char* name);
  // A watched file's time differs (in either direction) from the recorded one.
  virtual bool filesChanged();
  virtual bool reloadScripts(bool force);
  virtual bool registerFunctions();
  // Runs every changed file (every file with force) in list order; the first failure ends it.
  virtual bool runScripts(bool force);
};

// The native behind the scripts' include.
void includeNative(const char* name, HSQUIRRELVM vm);
