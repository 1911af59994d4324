#pragma once
// The binding between native code and the Squirrel VM: value holders, typed stack access with
// type errors as exceptions, script functions bound to native handles, items of script
// containers, native pointers in the VM's registry, natives called by scripts through one
// trampoline, VM creation with its output sent to the log, script files, native classes.
//
// Every operation leaves the VM stack at the height it found it, also when it throws. No
// exception crosses the VM: natives report failures to scripts as script errors.
// Main thread only; a VM is never shared between threads.
#include <squirrel.h>

#include <string>

namespace sqbind {

// Script types as the VM tags them.
enum SqType : unsigned {
  kNull = OT_NULL,
  kInteger = OT_INTEGER,
  kFloat = OT_FLOAT,
  kBool = OT_BOOL,
  kString = OT_STRING,
  kTable = OT_TABLE,
  kArray = OT_ARRAY,
  kUserData = OT_USERDATA,
  kClosure = OT_CLOSURE,
  kNativeClosure = OT_NATIVECLOSURE,
  kGenerator = OT_GENERATOR,
  kUserPointer = OT_USERPOINTER,
  kThread = OT_THREAD,
  kClass = OT_CLASS,
  kInstance = OT_INSTANCE,
  kWeakRef = OT_WEAKREF,
};

// The layer's exception. Owns a copy of its message: the VM's error slot that a message from a
// VM is read from is overwritten by the next error.
class SquirrelError {
 public:
  explicit SquirrelError(const char* text);
  // The VM's last error when it is a text, else "unknown error".
  explicit SquirrelError(HSQUIRRELVM vm);
  const char* message() const { return text.c_str(); }

 private:
  std::string text;
};

// One script value handle. Holds no reference by itself: whoever adds one releases it (the
// owning holders below do that on every path).
struct SqObject {
  HSQOBJECT obj;

  SqObject() { sq_resetobject(&obj); }
  ~SqObject() { sq_resetobject(&obj); }
  SqObject(const SqObject&) = default;
  SqObject& operator=(const SqObject&) = default;

  SQObjectType type() const { return obj._type; }
  bool isNull() const { return obj._type == OT_NULL; }
  void reset() { sq_resetobject(&obj); }
  // Copies a stack slot without a reference (false: no such slot).
  bool fromStack(HSQUIRRELVM vm, SQInteger index);
  // The same with a reference when the copy succeeded.
  bool fromStackAddRef(HSQUIRRELVM vm, SQInteger index);
  void push(HSQUIRRELVM vm) const { sq_pushobject(vm, obj); }
  // Pushes the value, a weak reference replaced by its target.
  void pushDeref(HSQUIRRELVM vm) const;
  void addRef(HSQUIRRELVM vm) { sq_addref(vm, &obj); }
  void release(HSQUIRRELVM vm) { sq_release(vm, &obj); }
  // Copies other and adds a reference.
  void assign(HSQUIRRELVM vm, const SqObject& other);
  // Releases (when vm is given), then resets.
  void clear(HSQUIRRELVM vm);
  // A referenced weak reference to source (values the VM does not count stay plain copies).
  void assignWeak(HSQUIRRELVM vm, const SqObject& source);
};

// Owns one reference to a script value and releases it when it goes out of scope.
class SqRef {
 public:
  SqRef(HSQUIRRELVM vm, const SqObject& referenced) : vm(vm), obj(referenced) {}
  ~SqRef() { obj.clear(vm); }
  SqRef(const SqRef&) = delete;
  SqRef& operator=(const SqRef&) = delete;
  const SqObject& get() const { return obj; }
  operator const SqObject&() const { return obj; }

 private:
  HSQUIRRELVM vm;
  SqObject obj;
};

// ---- Typed stack access: push values, read slots ("sq_get*() failed (type error)" on a wrong
// type), read a slot and pop it together with the container below it.
void push(HSQUIRRELVM vm, SQInteger value);
inline void push(HSQUIRRELVM vm, int value) { push(vm, (SQInteger)value); }
void push(HSQUIRRELVM vm, float value);
void push(HSQUIRRELVM vm, const char* text);
void push(HSQUIRRELVM vm, SQUserPointer pointer);
void push(HSQUIRRELVM vm, const SqObject& object);
void get(HSQUIRRELVM vm, SQInteger index, SQInteger* out);
void get(HSQUIRRELVM vm, SQInteger index, float* out);
void get(HSQUIRRELVM vm, SQInteger index, bool* out);
void get(HSQUIRRELVM vm, SQInteger index, const SQChar** out);  // valid while the slot lives
void get(HSQUIRRELVM vm, SQInteger index, SQUserPointer* out);
float getAndPopFloat(HSQUIRRELVM vm, SQInteger index);
SQUserPointer getAndPopPointer(HSQUIRRELVM vm, SQInteger index);

// ---- Values out of the VM
// The slot without a reference.
SqObject getObject(HSQUIRRELVM vm, SQInteger index);
// The slot with a reference; pops it and the slot below it (the closure under a call result or
// the container under a lookup).
SqObject takeObject(HSQUIRRELVM vm, SQInteger index);
// container[index] with a reference; a missing item throws the VM's error.
SqObject getItem(HSQUIRRELVM vm, const SqObject& container, SQInteger index);
// container[index] as a float (integers convert).
float getItemFloat(HSQUIRRELVM vm, const SqObject& container, SQInteger index);

// ---- A script function bound to a native handle, called with `this` = a weakly held object.
class SqFunc {
 public:
  HSQUIRRELVM vm = nullptr;  // null while unbound
  SqObject env;              // weak reference to `this` of each call
  SqObject func;             // strong reference to the function

  SqFunc() = default;
  ~SqFunc() { reset(); }
  SqFunc(const SqFunc&) = delete;
  SqFunc& operator=(const SqFunc&) = delete;

  // Releases both handles through the VM and forgets it.
  void reset();
  // envObject[name]; a missing name leaves func null, without an error.
  void bind(HSQUIRRELVM vm, const SqObject& envObject, const char* name);
  void bindRoot(HSQUIRRELVM vm, const char* name);
  void setEnv(const SqObject& object);
  // No function, no environment, or an environment that is gone.
  bool isNull() const;
  // Pushes the function and `this`.
  void push() const;
  // The function's result with a reference; a failed call throws "SqFunc<> call failed" after
  // the VM's error output printed the error.
  SqObject call(float argument) const;
};

// ---- Native pointers in the VM's registry table
void setReg(HSQUIRRELVM vm, const char* key, SQUserPointer pointer);
SQUserPointer getReg(HSQUIRRELVM vm, const char* key);

// ---- Natives called by scripts with one text argument. Failures they throw (SquirrelError or
// any other exception) reach the calling script as script errors.
typedef void (*NativeFn)(const char* text, HSQUIRRELVM vm);
// Into the table on top of the stack.
void registerNative(HSQUIRRELVM vm, const char* name, NativeFn fn);
void registerGlobalNative(HSQUIRRELVM vm, const char* name, NativeFn fn);
SQInteger nativeTrampoline(HSQUIRRELVM vm);
SQInteger invokeWithString(NativeFn fn, HSQUIRRELVM vm);

// ---- Virtual machines. Their print, error and compile-error output goes to standard output:
// compile errors as "bin/<source>(<line>,<column>): error: <text>", runtime errors as a call
// stack with the locals of the call levels 0 to 19.
HSQUIRRELVM createVM(SQInteger stackSize);  // null when the VM cannot be made
void setErrorHandlers(HSQUIRRELVM vm);
void destroyVM(HSQUIRRELVM vm);  // null ignored
void printFunc(HSQUIRRELVM vm, const SQChar* format, ...) __attribute__((format(printf, 2, 3)));
void compileErrorHandler(HSQUIRRELVM vm, const SQChar* description, const SQChar* source, SQInteger line,
                         SQInteger column);
SQInteger errorHandler(HSQUIRRELVM vm);
void printCallStack(HSQUIRRELVM vm, const char* message);
// The compiled closure is left on the stack when these succeed.
bool compileBuffer(HSQUIRRELVM vm, const char* text, SQInteger length, const char* sourceName);
// A file that cannot be read is logged with its path and the reason.
bool compileFile(HSQUIRRELVM vm, const char* path);
// Compiles and runs with the root table as `this`; the stack is left as it was.
bool runFile(HSQUIRRELVM vm, const char* path);

// ---- Native classes
// A class in the root table under name, derived from baseName's (may be null), and in the
// registry under its type tag. Failures are fatal. Returns the class with a reference.
SqObject registerClass(HSQUIRRELVM vm, const char* name, const char* baseName, SQUserPointer typeTag);
// Pushes an instance of the class registered under typeTag holding object (null: pushes null),
// without calling a constructor.
bool createScriptInstance(HSQUIRRELVM vm, SQUserPointer object, SQUserPointer typeTag, const char* className,
                          SQRELEASEHOOK releaseHook);
// Attaches object to the instance in stack slot 1 (a script constructor's `this`).
bool initScriptedObject(SQUserPointer object, HSQUIRRELVM vm, SQRELEASEHOOK releaseHook);

}  // namespace sqbind
