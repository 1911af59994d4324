/*
 * Carries values, calls and errors between native code and Squirrel through the VM's stack.
 * Lookups and calls follow one path: push a container or closure, push the key or arguments, let
 * the VM turn them into a result, then copy the result out and pop it with what lay beneath.
 * Failed reads, lookups and bound calls throw SquirrelError once the stack is put back, while
 * invokeWithString turns a native's exceptions into script errors. Copying an SqObject counts no
 * reference, so what takeObject and registerClass return must be released by the receiver. Handles
 * into a VM must be released before destroyVM closes it.
 */
#include "script/sqbind.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>

#include "foundation/log.h"

namespace sqbind {

// The tags scripts and stored values rely on.
static_assert(kNull == 0x01000001u && kInteger == 0x05000002u && kFloat == 0x05000004u && kBool == 0x01000008u);
static_assert(kString == 0x08000010u && kTable == 0x0A000020u && kArray == 0x08000040u);
static_assert(kUserData == 0x0A000080u && kClosure == 0x08000100u && kNativeClosure == 0x08000200u);
static_assert(kGenerator == 0x08000400u && kUserPointer == 0x00000800u && kThread == 0x08001000u);
static_assert(kClass == 0x08004000u && kInstance == 0x0A008000u && kWeakRef == 0x08010000u);

namespace {
// Shared by the getters and invokeWithString, so a wrong type reads the same to native code and to
// scripts.
const char kTypeError[] = "sq_get*() failed (type error)";

[[noreturn]] void throwTypeError() { throw SquirrelError(kTypeError); }

// Restores the stack height it found when it goes out of scope, whatever happened meanwhile.
class StackGuard {
 public:
  // Records an absolute height, so early returns and throws need no pop counts. A function that
  // must leave a result on the stack for its caller can't use it.
  explicit StackGuard(HSQUIRRELVM vm) : vm(vm), top(sq_gettop(vm)) {}
  ~StackGuard() { sq_settop(vm, top); }

 private:
  HSQUIRRELVM vm;
  SQInteger top;
};
}  // namespace

// ---------------------------------------------------------------------------------------------
// Errors

SquirrelError::SquirrelError(const char* message) : text(message ? message : "") {}

// sq_getlasterror pushes the error value, whose text is copied before the pop can free it. A
// script's `throw 5` is not a string, so the initial text stays.
SquirrelError::SquirrelError(HSQUIRRELVM vm) : text("unknown error") {
  sq_getlasterror(vm);
  const SQChar* s = nullptr;
  if (SQ_SUCCEEDED(sq_getstring(vm, -1, &s)) && s) text = s;
  sq_pop(vm, 1);
}

// ---------------------------------------------------------------------------------------------
// Value holders

bool SqObject::fromStack(HSQUIRRELVM vm, SQInteger index) { return SQ_SUCCEEDED(sq_getstackobj(vm, index, &obj)); }

// On failure no reference is added, so the caller has nothing to release.
bool SqObject::fromStackAddRef(HSQUIRRELVM vm, SQInteger index) {
  if (!fromStack(vm, index)) return false;
  addRef(vm);
  return true;
}

// sq_getweakrefval pushes only when the slot holds a weak reference. Then the stack is [weakref,
// target] and the weakref is removed; for other values it fails and the value itself is already
// the result. One slot is added either way.
void SqObject::pushDeref(HSQUIRRELVM vm) const {
  push(vm);
  if (SQ_SUCCEEDED(sq_getweakrefval(vm, -1))) sq_remove(vm, -2);
}

// The handle's previous value is overwritten without a release, so a handle that owns a reference
// must be cleared first, as setEnv does.
void SqObject::assign(HSQUIRRELVM vm, const SqObject& other) {
  obj = other.obj;
  addRef(vm);
}

// The reset after the release keeps a second clear from releasing the same reference twice. With a
// null vm the handle is merely forgotten and its reference count stays as it was.
void SqObject::clear(HSQUIRRELVM vm) {
  if (vm) release(vm);
  reset();
}

// A source that is already a weak reference is shared, not wrapped in another one, so a single
// dereference reaches the object.
void SqObject::assignWeak(HSQUIRRELVM vm, const SqObject& source) {
  if (source.type() == OT_WEAKREF) {
    assign(vm, source);
    return;
  }
  source.push(vm);
  sq_weakref(vm, -1);
  // The reference must be taken before the pop: the new weakref may be held by nothing but the
  // stack. The pop of 2 drops the weakref and the source.
  fromStackAddRef(vm, -1);
  sq_pop(vm, 2);
}

// ---------------------------------------------------------------------------------------------
// Typed stack access

void push(HSQUIRRELVM vm, SQInteger value) { sq_pushinteger(vm, value); }
void push(HSQUIRRELVM vm, float value) { sq_pushfloat(vm, value); }
void push(HSQUIRRELVM vm, const char* text) { sq_pushstring(vm, text, -1); }
void push(HSQUIRRELVM vm, SQUserPointer pointer) { sq_pushuserpointer(vm, pointer); }
void push(HSQUIRRELVM vm, const SqObject& object) { sq_pushobject(vm, object.obj); }

// The VM converts between numeric types here, so a script's 2.7 arrives as 2 and is no type error.
void get(HSQUIRRELVM vm, SQInteger index, SQInteger* out) {
  if (SQ_FAILED(sq_getinteger(vm, index, out))) throwTypeError();
}
void get(HSQUIRRELVM vm, SQInteger index, float* out) {
  if (SQ_FAILED(sq_getfloat(vm, index, out))) throwTypeError();
}
void get(HSQUIRRELVM vm, SQInteger index, bool* out) {
  // sq_getbool converts other types; only a real bool is one here.
  SQBool b = SQFalse;
  if (sq_gettype(vm, index) != OT_BOOL || SQ_FAILED(sq_getbool(vm, index, &b))) throwTypeError();
  *out = b != SQFalse;
}
void get(HSQUIRRELVM vm, SQInteger index, const SQChar** out) {
  if (SQ_FAILED(sq_getstring(vm, index, out))) throwTypeError();
}
void get(HSQUIRRELVM vm, SQInteger index, SQUserPointer* out) {
  if (SQ_FAILED(sq_getuserpointer(vm, index, out))) throwTypeError();
}

// The order matters: read while the slot exists, pop the value and its container, and only then
// throw, so a type error also leaves the stack balanced.
float getAndPopFloat(HSQUIRRELVM vm, SQInteger index) {
  float v = 0;
  const bool ok = SQ_SUCCEEDED(sq_getfloat(vm, index, &v));
  sq_pop(vm, 2);
  if (!ok) throwTypeError();
  return v;
}

SQUserPointer getAndPopPointer(HSQUIRRELVM vm, SQInteger index) {
  SQUserPointer p = nullptr;
  const bool ok = SQ_SUCCEEDED(sq_getuserpointer(vm, index, &p));
  sq_pop(vm, 2);
  if (!ok) throwTypeError();
  return p;
}

// ---------------------------------------------------------------------------------------------
// Values out of the VM

SqObject getObject(HSQUIRRELVM vm, SQInteger index) {
  // The result is valid only while something else, such as the stack slot, keeps the value alive;
  // takeObject is the variant that holds it.
  SqObject o;
  if (!o.fromStack(vm, index)) throwTypeError();
  return o;
}

SqObject takeObject(HSQUIRRELVM vm, SQInteger index) {
  SqObject o;
  // The reference comes before the pop, which might otherwise free a value that only the stack
  // held, such as a fresh call result.
  const bool ok = o.fromStackAddRef(vm, index);
  sq_pop(vm, 2);
  if (!ok) throwTypeError();
  return o;
}

namespace {
// Pushes container[index], or pops the container and throws the VM's error.
void pushItem(HSQUIRRELVM vm, const SqObject& container, SQInteger index) {
  container.push(vm);
  sq_pushinteger(vm, index);
  // sq_get replaces the key with the item, giving [container, item]. On failure it has already
  // removed the key, so one pop drops the container. The error is read from the VM after that.
  if (SQ_FAILED(sq_get(vm, -2))) {
    sq_pop(vm, 1);
    throw SquirrelError(vm);
  }
}
}  // namespace

SqObject getItem(HSQUIRRELVM vm, const SqObject& container, SQInteger index) {
  pushItem(vm, container, index);
  return takeObject(vm, -1);
}

float getItemFloat(HSQUIRRELVM vm, const SqObject& container, SQInteger index) {
  pushItem(vm, container, index);
  return getAndPopFloat(vm, -1);
}

// ---------------------------------------------------------------------------------------------
// Bound functions

void SqFunc::reset() {
  // References are taken only through a bound vm, so an unbound handle has none to give back.
  // Calling reset again is harmless, and bind relies on it to drop an earlier binding.
  if (vm) {
    env.release(vm);
    func.release(vm);
  }
  env.reset();
  func.reset();
  vm = nullptr;
}

void SqFunc::bind(HSQUIRRELVM v, const SqObject& envObject, const char* name) {
  reset();
  vm = v;
  // The weak hold means a binding doesn't keep its environment alive; isNull reports when it has
  // gone. The function below is held strongly.
  env.assignWeak(vm, envObject);
  StackGuard guard(vm);
  envObject.pushDeref(vm);
  sq_pushstring(vm, name, -1);
  // The result may be a temporary on the stack, so it is referenced before the guard restores the
  // height.
  if (SQ_SUCCEEDED(sq_get(vm, -2))) func.fromStackAddRef(vm, -1);
}

void SqFunc::bindRoot(HSQUIRRELVM v, const char* name) {
  StackGuard guard(v);
  sq_pushroottable(v);
  SqObject root;
  // No reference is needed: the VM holds its root table, and the stack slot lasts until the guard
  // ends.
  root.fromStack(v, -1);
  bind(v, root, name);
}

// Needs a bound handle, since assignWeak works through vm. The function stays, so one function can
// be called with another `this`.
void SqFunc::setEnv(const SqObject& object) {
  env.clear(vm);
  env.assignWeak(vm, object);
}

bool SqFunc::isNull() const {
  if (!vm || func.isNull() || env.isNull()) return true;
  StackGuard guard(vm);
  env.push(vm);
  // A dead target is not a failure here: the weakref then yields null, which the type check after
  // it catches. The failure branch covers an environment that is no weak reference.
  if (SQ_FAILED(sq_getweakrefval(vm, -1))) return true;
  return sq_gettype(vm, -1) == OT_NULL;
}

void SqFunc::push() const {
  func.push(vm);
  env.push(vm);
  // Works on [func, weakref], hence the pop of 2 on failure. On success the target is on top and
  // removing the weakref leaves [func, this], the order sq_call expects below the arguments.
  if (SQ_FAILED(sq_getweakrefval(vm, -1))) {
    sq_pop(vm, 2);
    throw SquirrelError("SqFunc: can't deref weakptr to object");
  }
  sq_remove(vm, -2);
}

SqObject SqFunc::call(float argument) const {
  push();
  sq_pushfloat(vm, argument);
  // The count of 2 is `this` plus the argument. sq_call removes both whether or not it succeeds
  // and leaves the closure, so failure pops one slot and success leaves [closure, result] for
  // takeObject.
  if (SQ_FAILED(sq_call(vm, 2, SQTrue, SQTrue))) {
    sq_pop(vm, 1);
    throw SquirrelError("SqFunc<> call failed");
  }
  return takeObject(vm, -1);
}

// ---------------------------------------------------------------------------------------------
// Registry

void setReg(HSQUIRRELVM vm, const char* key, SQUserPointer pointer) {
  sq_pushregistrytable(vm);
  sq_pushstring(vm, key, -1);
  sq_pushuserpointer(vm, pointer);
  // Consumes key and pointer, leaving the registry table for the pop. An existing entry under the
  // same key is replaced.
  sq_newslot(vm, -3, SQFalse);
  sq_pop(vm, 1);
}

SQUserPointer getReg(HSQUIRRELVM vm, const char* key) {
  sq_pushregistrytable(vm);
  sq_pushstring(vm, key, -1);
  if (SQ_FAILED(sq_get(vm, -2))) {
    sq_pop(vm, 1);
    logMessage("getReg '%s' failed", key);
    throw SquirrelError(vm);
  }
  return getAndPopPointer(vm, -1);
}

// ---------------------------------------------------------------------------------------------
// Natives

void registerNative(HSQUIRRELVM vm, const char* name, NativeFn fn) {
  sq_pushstring(vm, name, -1);
  sq_pushuserpointer(vm, (SQUserPointer)fn);
  // The function pointer becomes the closure's one free variable, so a single trampoline serves
  // all natives. The stack is then [table, name, closure], which is why the slot is made at -3.
  sq_newclosure(vm, nativeTrampoline, 1);
  sq_newslot(vm, -3, SQFalse);
}

void registerGlobalNative(HSQUIRRELVM vm, const char* name, NativeFn fn) {
  sq_pushroottable(vm);
  registerNative(vm, name, fn);
  sq_pop(vm, 1);
}

SQInteger nativeTrampoline(HSQUIRRELVM vm) {
  SQUserPointer p = nullptr;
  // Free variables are pushed after the arguments, so the stored pointer is on top.
  if (SQ_FAILED(sq_getuserpointer(vm, -1, &p)) || !p) return sq_throwerror(vm, "no function stored for C++ call");
  // Must come before the argument check: without an argument the stack is [this, pointer], and the
  // pointer would pass for slot 2. After the pop the height is 1 and the check fails as it should.
  sq_pop(vm, 1);
  return invokeWithString((NativeFn)p, vm);
}

SQInteger invokeWithString(NativeFn fn, HSQUIRRELVM vm) {
  // Slots above the top may hold stale values: a call without an argument is a type error.
  const SQChar* text = nullptr;
  // Slot 1 is `this`, so the first script argument is slot 2.
  if (sq_gettop(vm) < 2 || SQ_FAILED(sq_getstring(vm, 2, &text))) return sq_throwerror(vm, kTypeError);
  // Nothing may unwind through the VM's frames.
  try {
    fn(text, vm);
  } catch (const SquirrelError& e) {
    return sq_throwerror(vm, e.message());
  } catch (const std::exception& e) {
    return sq_throwerror(vm, e.what());
  } catch (...) {
    return sq_throwerror(vm, "native function failed");
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Virtual machines and their output

void printFunc(HSQUIRRELVM, const SQChar* format, ...) {
  va_list args;
  va_start(args, format);
  logPrintV(format, args);
  va_end(args);
  fflush(stdout);
}

void compileErrorHandler(HSQUIRRELVM vm, const SQChar* description, const SQChar* source, SQInteger line,
                         SQInteger column) {
  // The casts match %d whatever width SQInteger has in the build.
  printFunc(vm, "bin/%s(%d,%d): error: %s\n", source ? source : "unknown", (int)line, (int)column,
            description ? description : "unknown");
}

SQInteger errorHandler(HSQUIRRELVM vm) {
  if (sq_getprintfunc(vm) && sq_gettop(vm) >= 1) {
    const SQChar* message = nullptr;
    // The VM calls the handler with `this` in slot 1 and the thrown value in slot 2. A value that
    // is not text is reported as "unknown", but the call stack is still printed.
    if (sq_gettop(vm) < 2 || SQ_FAILED(sq_getstring(vm, 2, &message))) message = "unknown";
    printCallStack(vm, message);
  }
  return 0;
}

namespace {
// Reads the value on top of the stack and leaves it there; printCallStack pops it.
void printLocal(HSQUIRRELVM vm, const char* name) {
  switch (sq_gettype(vm, -1)) {
    case OT_NULL: printFunc(vm, "[%s] NULL\n", name); break;
    case OT_USERPOINTER: printFunc(vm, "[%s] USERPOINTER\n", name); break;
    case OT_BOOL: {
      SQBool b = SQFalse;
      sq_getbool(vm, -1, &b);
      printFunc(vm, "[%s] %s\n", name, b ? "true" : "false");
      break;
    }
    case OT_INTEGER: {
      SQInteger i = 0;
      sq_getinteger(vm, -1, &i);
      printFunc(vm, "[%s] %lld\n", name, (long long)i);
      break;
    }
    case OT_FLOAT: {
      SQFloat f = 0;
      sq_getfloat(vm, -1, &f);
      printFunc(vm, "[%s] %.14g\n", name, (double)f);
      break;
    }
    case OT_STRING: {
      const SQChar* s = "";
      sq_getstring(vm, -1, &s);
      printFunc(vm, "[%s] \"%s\"\n", name, s);
      break;
    }
    case OT_ARRAY: printFunc(vm, "[%s] ARRAY\n", name); break;
    case OT_CLOSURE: printFunc(vm, "[%s] CLOSURE\n", name); break;
    case OT_NATIVECLOSURE: printFunc(vm, "[%s] NATIVECLOSURE\n", name); break;
    case OT_GENERATOR: printFunc(vm, "[%s] GENERATOR\n", name); break;
    case OT_THREAD: printFunc(vm, "[%s] THREAD\n", name); break;
    case OT_CLASS: printFunc(vm, "[%s] CLASS\n", name); break;
    case OT_WEAKREF: printFunc(vm, "[%s] WEAKREF\n", name); break;
    case OT_TABLE: printFunc(vm, "[%s] TABLE\n", name); break;
    case OT_USERDATA: printFunc(vm, "[%s] USERDATA\n", name); break;
    case OT_INSTANCE: printFunc(vm, "[%s] INSTANCE\n", name); break;
    default: ASSERT(0);
  }
}
}  // namespace

void printCallStack(HSQUIRRELVM vm, const char* message) {
  if (!sq_getprintfunc(vm)) return;
  printFunc(vm, "\nCALLSTACK\n");
  SQStackInfos si;
  // Level 0 is the running error handler itself, so level 1 is the function that failed and gets
  // the message.
  for (SQInteger level = 1; SQ_SUCCEEDED(sq_stackinfos(vm, level, &si)); ++level) {
    const char* source = si.source ? si.source : "unknown";
    const char* fn = si.funcname ? si.funcname : "unknown";
    if (level == 1)
      printFunc(vm, "bin/%s(%d): ERROR: %s (in %s())\n", source, (int)si.line, message, fn);
    else
      printFunc(vm, "bin/%s(%d): function %s() (CALLSTACK)\n", source, (int)si.line, fn);
  }
  printFunc(vm, "\nLOCALS\n");
  for (SQUnsignedInteger level = 0; level < 20; ++level) {
    const SQChar* name;
    // sq_getlocal pushes the value when it returns a name and pushes nothing when it returns null,
    // so there is one pop per printed local. Levels without locals end the inner loop at once.
    for (SQUnsignedInteger seq = 0; (name = sq_getlocal(vm, level, seq)) != nullptr; ++seq) {
      printLocal(vm, name);
      sq_pop(vm, 1);
    }
  }
}

HSQUIRRELVM createVM(SQInteger stackSize) {
  HSQUIRRELVM vm = sq_open(stackSize);
  if (vm) setErrorHandlers(vm);
  return vm;
}

void setErrorHandlers(HSQUIRRELVM vm) {
  sq_setprintfunc(vm, printFunc, printFunc);
  sq_setcompilererrorhandler(vm, compileErrorHandler);
  sq_newclosure(vm, errorHandler, 0);
  sq_seterrorhandler(vm);
}

void destroyVM(HSQUIRRELVM vm) {
  if (!vm) return;
  // Frees unreachable reference cycles while the VM is still whole.
  sq_collectgarbage(vm);
  sq_close(vm);
}

bool compileBuffer(HSQUIRRELVM vm, const char* text, SQInteger length, const char* sourceName) {
  // The final SQTrue makes the VM report syntax errors through compileErrorHandler, so callers
  // need only the result.
  return SQ_SUCCEEDED(sq_compilebuffer(vm, text, length, sourceName, SQTrue));
}

bool compileFile(HSQUIRRELVM vm, const char* path) {
  // A folder opens and seeks like a file of absurd size.
  std::error_code ec;
  // The error_code overload doesn't throw; a missing path gives false and is reported by fopen
  // below.
  if (std::filesystem::is_directory(path, ec)) {
    logMessage("can't read script '%s': it is a folder", path);
    return false;
  }
  FILE* f = fopen(path, "rb");
  if (!f) {
    logMessage("can't open script '%s': %s", path, strerror(errno));
    return false;
  }
  long size = -1;
  if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
  if (size < 0 || fseek(f, 0, SEEK_SET) != 0) {
    logMessage("can't read script '%s': %s", path, strerror(errno));
    fclose(f);
    return false;
  }
  // An empty file still gets a one-byte buffer, skips the read and compiles as an empty script.
  std::unique_ptr<char[]> text(new (std::nothrow) char[size ? size : 1]);
  if (!text) {
    logMessage("can't read script '%s': no memory for %ld bytes", path, size);
    fclose(f);
    return false;
  }
  const size_t got = size ? fread(text.get(), 1, (size_t)size, f) : 0;
  const bool readError = ferror(f) != 0;
  fclose(f);
  if (got != (size_t)size) {
    logMessage("can't read script '%s': %s", path, readError ? strerror(errno) : "short read");
    return false;
  }
  return compileBuffer(vm, text.get(), (SQInteger)size, path);
}

bool runFile(HSQUIRRELVM vm, const char* path) {
  if (!compileFile(vm, path)) return false;
  sq_pushroottable(vm);
  // The root table is the single argument, as `this`. With no result requested, only the closure
  // is left to pop.
  const bool ok = SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue));
  sq_pop(vm, 1);
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Native classes

SqObject registerClass(HSQUIRRELVM vm, const char* name, const char* baseName, SQUserPointer typeTag) {
  StackGuard guard(vm);
  sq_pushroottable(vm);
  sq_pushstring(vm, name, -1);
  bool derived = false;
  if (baseName) {
    sq_pushroottable(vm);
    sq_pushstring(vm, baseName, -1);
    if (SQ_FAILED(sq_get(vm, -2))) fatalError("no base class '%s' binded for '%s'", baseName, name);
    // Leaves [root, name, base]. sq_newclass then consumes the base and pushes the class, so with
    // or without a base the class sits above its name and both slot calls can use -3.
    sq_remove(vm, -2);  // the second root table
    derived = true;
  }
  if (SQ_FAILED(sq_newclass(vm, derived ? SQTrue : SQFalse))) fatalError("can't create class '%s'", name);
  SqObject cls;
  cls.fromStackAddRef(vm, -1);
  if (SQ_FAILED(sq_settypetag(vm, -1, typeTag))) fatalError("can't set type tag for class '%s'", name);
  if (SQ_FAILED(sq_newslot(vm, -3, SQFalse))) fatalError("can't register class '%s' in root table", name);
  sq_pushregistrytable(vm);
  // The tag's address is the key by which createScriptInstance finds the class, so each class
  // needs a tag of its own.
  sq_pushuserpointer(vm, typeTag);
  cls.push(vm);
  if (SQ_FAILED(sq_newslot(vm, -3, SQFalse))) fatalError("can't register class '%s' in registry table", name);
  return cls;
}

bool createScriptInstance(HSQUIRRELVM vm, SQUserPointer object, SQUserPointer typeTag, const char* className,
                          SQRELEASEHOOK releaseHook) {
  if (!object) {
    sq_pushnull(vm);
    return true;
  }
  const SQInteger top = sq_gettop(vm);
  sq_pushregistrytable(vm);
  sq_pushuserpointer(vm, typeTag);
  if (SQ_FAILED(sq_get(vm, -2))) {
    sq_settop(vm, top);
    logMessage("failed to create %s", className);
    throw SquirrelError("can't get script class");
  }
  if (SQ_FAILED(sq_createinstance(vm, -1))) {
    sq_settop(vm, top);
    logMessage("failed to create %s", className);
    throw SquirrelError("can't create script instance");
  }
  // Only the instance stays.
  sq_remove(vm, -2);
  sq_remove(vm, -2);
  if (SQ_FAILED(sq_setinstanceup(vm, -1, object))) {
    sq_settop(vm, top);
    logMessage("failed to create %s", className);
    throw SquirrelError("can't set instance user pointer");
  }
  // Set last, so when attaching the object fails, the discarded instance doesn't run the hook and
  // the object stays with the caller.
  if (releaseHook) sq_setreleasehook(vm, -1, releaseHook);
  return true;
}

bool initScriptedObject(SQUserPointer object, HSQUIRRELVM vm, SQRELEASEHOOK releaseHook) {
  // Positive indexes count from the base of the current call, so this must run inside the native
  // called for the constructor.
  if (SQ_FAILED(sq_setinstanceup(vm, 1, object))) {
    sq_pop(vm, 1);
    logMessage("failed to init scripted object %p", object);
    throw SquirrelError("can't set scripted instance user pointer");
  }
  if (releaseHook) sq_setreleasehook(vm, 1, releaseHook);
  return true;
}

}  // namespace sqbind
