#include "script/sqVMReload.h"

#include <sqstdmath.h>
#include <sqstdstring.h>
#include <strings.h>

#include <cstring>

#include "foundation/log.h"
#include "foundation/paths.h"

namespace {
const char kRegKey[] = "SqReloadableVM";
}

SqReloadableVM::~SqReloadableVM() {
  closeVM();
  files.clear();  // the array's own destructor frees the block
}

bool SqReloadableVM::openVM(SQInteger stackSize) {
  closeVM();
  vm = sqbind::createVM(stackSize);
  if (!vm) return false;
  sqbind::setReg(vm, kRegKey, this);
  return registerFunctions();
}

void SqReloadableVM::closeVM() {
  if (!vm) return;
  sqbind::destroyVM(vm);
  vm = nullptr;
}

bool SqReloadableVM::includeScript(const char* name) {
  WatchedScript w;
  resolvePath(w.path, name);
  for (int i = 0; i < files.size(); ++i)
    if (strcasecmp(files[i].path, w.path) == 0) return true;
  // Recorded before it runs: a file included back by one it includes runs once, and a file
  // whose run failed stays watched.
  w.mtime = getFileTimeNs(w.path);
  files.push(w);
  return sqbind::runFile(vm, w.path);
}

bool SqReloadableVM::filesChanged() {
  for (int i = 0; i < files.size(); ++i)
    if (getFileTimeNs(files[i].path) != files[i].mtime) return true;
  return false;
}

bool SqReloadableVM::reloadScripts(bool force) { return runScripts(force); }

bool SqReloadableVM::registerFunctions() {
  sqbind::registerGlobalNative(vm, "include", includeNative);
  sq_pushroottable(vm);
  sqstd_register_mathlib(vm);
  sqstd_register_stringlib(vm);
  sq_pop(vm, 1);
  return true;
}

bool SqReloadableVM::runScripts(bool force) {
  // The count is read again each time: files included during the pass are visited too.
  for (int i = 0; i < files.size(); ++i) {
    const int64_t t = getFileTimeNs(files[i].path);
    if (!force && t == files[i].mtime) continue;
    // Stored before the run: a failing file is not retried until it changes again.
    files[i].mtime = t;
    char path[260];
    memcpy(path, files[i].path, sizeof path);  // the list may grow (and move) during the run
    if (!sqbind::runFile(vm, path)) return false;
  }
  return true;
}

void includeNative(const char* name, HSQUIRRELVM vm) {
  SqReloadableVM* rvm = (SqReloadableVM*)sqbind::getReg(vm, kRegKey);
  ASSERT(rvm);
  rvm->includeScript(name);
}
