// Scripts run through the binding layer on a real Squirrel VM: typed results, script errors as
// the VM prints them, natives that fail, bound functions, registry pointers and native classes.
// Every operation must leave the VM stack as it found it.
#include "script/sqbind.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "tests/test_files.h"

using namespace sqbind;
namespace fs = std::filesystem;

namespace {

// GoogleTest builds this fixture afresh for each test, so scripts in one test cannot see globals
// left by another. Script text goes through a real file in the temporary folder, which gives error
// messages a path to name. Tests that want a value use runReturning, read the top slot with get()
// and then pop two slots; tests that want printed text use output, which goes through runFile
// instead.
class SqBind : public ::testing::Test {
 protected:
  HSQUIRRELVM vm = nullptr;
  fs::path dir;

  void SetUp() override {
    vm = createVM(1024);
    ASSERT_NE(vm, nullptr);
    dir = makeTempDir("sqbind-");
  }
  void TearDown() override {
    destroyVM(vm);
    fs::remove_all(dir);
  }

  std::string write(const std::string& name, const std::string& text) {
    const fs::path p = dir / name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the caller compiles it.
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }

  // Runs text as a file; on success the closure and the script's result above it are left on
  // the stack (two slots, as after any call).
  bool runReturning(const std::string& text) {
    const std::string path = write("run.nut", text);
    // A failed compile returns without any pop, so this relies on compileFile leaving nothing on
    // the stack when it fails.
    if (!compileFile(vm, path.c_str())) return false;
    // The root table is the script's "this" and the single argument counted by sq_call, so
    // top-level definitions land where bindRoot looks them up.
    sq_pushroottable(vm);
    if (SQ_FAILED(sq_call(vm, 1, SQTrue, SQTrue))) {
      // A failed sq_call removes the arguments but leaves the closure, so one pop restores the
      // stack; after success there are two slots to pop.
      sq_pop(vm, 1);
      return false;
    }
    return true;
  }

  // Runs text and captures everything the VM printed.
  std::string output(const std::string& text, bool* ok = nullptr) {
    testing::internal::CaptureStdout();
    const std::string path = write("out.nut", text);
    const bool r = runFile(vm, path.c_str());
    if (ok) *ok = r;
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(SqBind, TypedResultsAndItems) {
  const SQInteger top = sq_gettop(vm);
  SQInteger i = 0;
  float f = 0;
  bool b = false;
  const SQChar* s = nullptr;
  ASSERT_TRUE(runReturning("return 6 * 7;"));
  get(vm, -1, &i);
  EXPECT_EQ(i, 42);
  get(vm, -1, &f);  // integers read as floats too
  EXPECT_EQ(f, 42.0f);
  // The refused read must leave the slot alone, because the pop of two that follows still counts
  // on both the result and the closure.
  EXPECT_THROW(get(vm, -1, &b), SquirrelError);
  sq_pop(vm, 2);

  ASSERT_TRUE(runReturning("return 1.25 + 2;"));
  get(vm, -1, &f);
  EXPECT_EQ(f, 3.25f);
  sq_pop(vm, 2);

  ASSERT_TRUE(runReturning("return \"sky\" + 3;"));
  get(vm, -1, &s);
  EXPECT_STREQ(s, "sky3");
  try {
    get(vm, -1, &f);
    FAIL() << "a text read as a float";
  } catch (const SquirrelError& e) {
    EXPECT_STREQ(e.message(), "sq_get*() failed (type error)");
  }
  sq_pop(vm, 2);

  ASSERT_TRUE(runReturning("return 2 > 1;"));
  get(vm, -1, &b);
  EXPECT_TRUE(b);
  sq_pop(vm, 2);

  // Items of arrays and of tables with integer keys; integer items convert to floats.
  ASSERT_TRUE(runReturning("return [[1, 2.5, 3], {[0] = 7, [1] = 0.5, [2] = \"x\"}];"));
  // From here the arrays and tables are reached only through references, so the stack can be
  // compared with top before any item is read.
  const SqRef all(vm, takeObject(vm, -1));  // pops the result and the closure
  EXPECT_EQ(sq_gettop(vm), top);
  {
    const SqRef first(vm, getItem(vm, all, 0));
    EXPECT_EQ(first.get().type(), OT_ARRAY);
    EXPECT_EQ(getItemFloat(vm, first, 0), 1.0f);
    EXPECT_EQ(getItemFloat(vm, first, 1), 2.5f);
    const SqRef second(vm, getItem(vm, all, 1));
    EXPECT_EQ(second.get().type(), OT_TABLE);
    EXPECT_EQ(getItemFloat(vm, second, 0), 7.0f);
    EXPECT_THROW(getItemFloat(vm, second, 2), SquirrelError);  // a text component
    EXPECT_THROW(getItem(vm, first, 3), SquirrelError);        // no such index
    EXPECT_THROW(getItem(vm, all, 2), SquirrelError);
  }
  EXPECT_EQ(sq_gettop(vm), top);
}

TEST_F(SqBind, CompileErrorLineNamesFileLineAndColumn) {
  bool ok = true;
  const std::string out = output("local a = 1;\nlocal b = ;\n", &ok);
  EXPECT_FALSE(ok);
  const std::string prefix = "bin/" + (dir / "out.nut").string() + "(2,";
  // rfind with position 0 can match only at the very start, so this is a "starts with" test. The
  // prefix stops after "(2," and leaves the column open.
  EXPECT_EQ(out.rfind(prefix, 0), 0u) << out;
  EXPECT_NE(out.find("): error: "), std::string::npos) << out;
  EXPECT_EQ(out.back(), '\n');

  // An empty file compiles and runs without a word.
  EXPECT_EQ(output("", &ok), "");
  EXPECT_TRUE(ok);
}

TEST_F(SqBind, RuntimeErrorPrintsCallStackAndLocals) {
  bool ok = true;
  const std::string out = output(
      "function inner(n) {\n"
      "  local word = \"deep\";\n"
      "  local ratio = 0.5;\n"
      "  local flag = true;\n"
      "  local list = [1];\n"
      "  local nothing = null;\n"
      "  throw \"no sky here\";\n"
      "}\n"
      "function outer() { inner(3); }\n"
      "outer();\n",
      &ok);
  EXPECT_FALSE(ok);
  const std::string file = "bin/" + (dir / "out.nut").string();
  const char* expected[] = {"\nCALLSTACK\n", "(7): ERROR: no sky here (in inner())\n", "(9): function outer() (CALLSTACK)\n",
                            "(10): function main() (CALLSTACK)\n", "\nLOCALS\n",
                            // the innermost level first, its newest local first
                            "[nothing] NULL\n", "[list] ARRAY\n", "[flag] true\n", "[ratio] 0.5\n",
                            "[word] \"deep\"\n", "[n] 3\n", "[this] TABLE\n"};
  size_t at = 0;
  for (const char* e : expected) {
    // Each search starts where the previous match began, so an entry printed too early is not
    // found and the order is checked along with the text.
    const size_t p = out.find(e, at);
    ASSERT_NE(p, std::string::npos) << "missing or out of order: " << e << "\n" << out;
    at = p;
  }
  EXPECT_NE(out.find(file + "(7): ERROR"), std::string::npos) << out;
}

TEST_F(SqBind, NativesGetTheirTextAndFailuresBecomeScriptErrors) {
  // Lambdas without captures can still reach static locals, which is how the native reports back.
  // Statics outlive the test, hence the reset below for repeated runs.
  static std::string seen;
  static int calls;
  seen.clear();
  calls = 0;
  registerGlobalNative(vm, "remember", [](const char* text, HSQUIRRELVM) {
    ++calls;
    seen = text;
  });
  registerGlobalNative(vm, "refuse", [](const char*, HSQUIRRELVM) { throw SquirrelError("native says no"); });
  registerGlobalNative(vm, "crash", [](const char*, HSQUIRRELVM) { throw std::runtime_error("bad alloc or so"); });
  // An int is no std::exception and carries no message, so the script can only receive the generic
  // text expected in the table below.
  registerGlobalNative(vm, "odd", [](const char*, HSQUIRRELVM) { throw 7; });
  const SQInteger top = sq_gettop(vm);

  struct Case {
    const char* call;
    const char* error;  // null: no error
  } cases[] = {
      {"remember(\"dusk\")", nullptr},
      {"remember(12)", "sq_get*() failed (type error)"},
      {"remember()", "sq_get*() failed (type error)"},
      {"refuse(\"x\")", "native says no"},
      {"crash(\"x\")", "bad alloc or so"},
      {"odd(\"x\")", "native function failed"},
  };
  for (const Case& c : cases) {
    const int before = calls;
    // The script catches its own error and returns it, so a failing native still gives a
    // successful run whose result is the message to compare.
    ASSERT_TRUE(runReturning(std::string("try { ") + c.call + "; return \"ok\"; } catch (e) { return e; }")) << c.call;
    const SQChar* result = nullptr;
    get(vm, -1, &result);
    EXPECT_STREQ(result, c.error ? c.error : "ok") << c.call;
    sq_pop(vm, 2);
    if (c.error && std::string(c.call).rfind("remember", 0) == 0) {
      EXPECT_EQ(calls, before) << c.call;  // a wrong argument never reaches the native
    }
  }
  EXPECT_EQ(seen, "dusk");
  EXPECT_EQ(calls, 1);

  // A native closure without its function pointer.
  sq_pushroottable(vm);
  // The null pointer is pushed last because sq_newclosure takes it as the closure's one free
  // variable. That leaves table, name and closure, so the table is at -3 for sq_newslot.
  sq_pushstring(vm, "empty", -1);
  sq_pushuserpointer(vm, nullptr);
  sq_newclosure(vm, nativeTrampoline, 1);
  sq_newslot(vm, -3, SQFalse);
  sq_pop(vm, 1);
  ASSERT_TRUE(runReturning("try { empty(\"x\"); } catch (e) { return e; }"));
  const SQChar* result = nullptr;
  get(vm, -1, &result);
  EXPECT_STREQ(result, "no function stored for C++ call");
  sq_pop(vm, 2);
  EXPECT_EQ(sq_gettop(vm), top);
}

TEST_F(SqBind, BoundFunctionsCallWithTheirEnvironment) {
  // The script is run only for its definitions; its result and closure are popped before top is
  // recorded, so later checks start from a clean base.
  ASSERT_TRUE(runReturning(
      "scale <- 2.0;\n"
      "function twice(x) { return x * scale; }\n"
      "function broken(x) { return x.nothing; }\n"
      "return 0;"));
  sq_pop(vm, 2);
  const SQInteger top = sq_gettop(vm);

  SqFunc missing;
  missing.bindRoot(vm, "no_such_function");
  EXPECT_TRUE(missing.isNull());
  EXPECT_EQ(sq_gettop(vm), top);

  SqFunc f;
  f.bindRoot(vm, "twice");
  ASSERT_FALSE(f.isNull());
  {
    const SqRef r(vm, f.call(1.5f));
    float v = 0;
    // get reads stack slots only, so the referenced result is pushed first and popped again
    // afterwards. Here 1.5 * 2.0 gives 3.0, with scale found in the root table.
    r.get().push(vm);
    get(vm, -1, &v);
    sq_pop(vm, 1);
    EXPECT_EQ(v, 3.0f);
  }
  EXPECT_EQ(sq_gettop(vm), top);

  SqFunc g;
  g.bindRoot(vm, "broken");
  // The failing call prints its call stack before the exception arrives here, so capturing has to
  // start before the call.
  testing::internal::CaptureStdout();
  try {
    g.call(1.0f);
    ADD_FAILURE() << "a failing call returned";
  } catch (const SquirrelError& e) {
    EXPECT_STREQ(e.message(), "SqFunc<> call failed");
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("CALLSTACK"), std::string::npos) << out;
  EXPECT_EQ(sq_gettop(vm), top);

  // The environment is held weakly: once it is gone the function counts as unbound.
  ASSERT_TRUE(runReturning("return { k = 4, function get(x) { return k + x; } };"));
  const SqRef table(vm, takeObject(vm, -1));
  SqFunc m;
  m.bind(vm, table, "get");
  ASSERT_FALSE(m.isNull());
  {
    // The root table has no k, so 4 + 1 = 5 comes out only if the call runs with the bound table
    // as its "this".
    const SqRef r(vm, m.call(1.0f));
    r.get().push(vm);
    float v = 0;
    get(vm, -1, &v);
    sq_pop(vm, 1);
    EXPECT_EQ(v, 5.0f);
  }
  m.reset();
  EXPECT_TRUE(m.isNull());
  EXPECT_EQ(sq_gettop(vm), top);
}

TEST_F(SqBind, ErrorsFromTheVmKeepTheirOwnCopy) {
  sq_throwerror(vm, "first error");
  // The next throw replaces the VM's last error, so first can keep its text only by copying it
  // when constructed.
  const SquirrelError first(vm);
  sq_throwerror(vm, "second error");
  const SquirrelError second(vm);
  EXPECT_STREQ(first.message(), "first error");
  EXPECT_STREQ(second.message(), "second error");
  // sq_throwobject takes the error value from the stack. An integer holds no text, so the fixed
  // fallback message is expected.
  sq_pushinteger(vm, 5);
  sq_throwobject(vm);
  EXPECT_STREQ(SquirrelError(vm).message(), "unknown error");
}

TEST_F(SqBind, RegistryHoldsNativePointers) {
  int owner = 0;
  const SQInteger top = sq_gettop(vm);
  setReg(vm, "owner", &owner);
  EXPECT_EQ(getReg(vm, "owner"), &owner);
  testing::internal::CaptureStdout();
  EXPECT_THROW(getReg(vm, "stranger"), SquirrelError);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("getReg 'stranger' failed"), std::string::npos);
  // Stores a number under a registry key, so the lookup succeeds but the value is not a pointer.
  // That is a different failure from the absent key above.
  sq_pushregistrytable(vm);
  sq_pushstring(vm, "number", -1);
  sq_pushinteger(vm, 3);
  sq_newslot(vm, -3, SQFalse);
  sq_pop(vm, 1);
  EXPECT_THROW(getReg(vm, "number"), SquirrelError);
  EXPECT_EQ(sq_gettop(vm), top);
}

TEST_F(SqBind, UnreadableFileIsLoggedWithPathAndReason) {
  const std::string path = (dir / "absent.nut").string();
  testing::internal::CaptureStdout();
  EXPECT_FALSE(runFile(vm, path.c_str()));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(path), std::string::npos) << out;
  EXPECT_NE(out.find("No such file or directory"), std::string::npos) << out;
  // A folder exists but cannot be read as a script. Capturing has ended by now, so only the return
  // value is checked.
  EXPECT_FALSE(runFile(vm, dir.string().c_str()));  // a folder
}

TEST_F(SqBind, NativeClassesAndInstances) {
  // Only the addresses of the tags matter, as class identities; their values are never read. They
  // must be distinct objects, or the two classes could not be told apart.
  static int tag;
  static int released;
  released = 0;
  const SQInteger top = sq_gettop(vm);
  const SqRef base(vm, registerClass(vm, "Thing", nullptr, &tag));
  static int tag2;
  // The base class is looked up by name, so Thing has to be registered before Stone.
  const SqRef derived(vm, registerClass(vm, "Stone", "Thing", &tag2));
  EXPECT_EQ(sq_gettop(vm), top);

  int native = 0;
  ASSERT_TRUE(createScriptInstance(vm, &native, &tag2, "Stone", [](SQUserPointer, SQInteger) -> SQInteger {
    ++released;
    return 0;
  }));
  EXPECT_EQ(sq_gettype(vm, -1), OT_INSTANCE);
  SQUserPointer up = nullptr;
  sq_getinstanceup(vm, -1, &up, nullptr);
  EXPECT_EQ(up, &native);
  // Scripts see the instance as one of both classes.
  sq_pushroottable(vm);
  sq_pushstring(vm, "stone", -1);
  // With the root table and the name pushed, the instance sits at -3. This pushes it a second
  // time, and the later pop of two drops the original, leaving the root slot as its only holder.
  sq_push(vm, -3);
  sq_newslot(vm, -3, SQFalse);
  sq_pop(vm, 2);
  // Setting stone to null drops the last reference, so the release hook must run once. The result
  // is computed into a local first, while the instance still exists.
  ASSERT_TRUE(runReturning("local r = (stone instanceof Stone) && (stone instanceof Thing); stone = null; return r;"));
  bool b = false;
  get(vm, -1, &b);
  EXPECT_TRUE(b);
  sq_pop(vm, 2);
  sq_collectgarbage(vm);
  EXPECT_EQ(released, 1);

  // A null native pointer counts as success but yields a script null, which still takes one slot
  // to pop.
  ASSERT_TRUE(createScriptInstance(vm, nullptr, &tag, "Thing", nullptr));
  EXPECT_EQ(sq_gettype(vm, -1), OT_NULL);
  sq_pop(vm, 1);
  static int unknownTag;
  testing::internal::CaptureStdout();
  EXPECT_THROW(createScriptInstance(vm, &native, &unknownTag, "Ghost", nullptr), SquirrelError);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("failed to create Ghost"), std::string::npos);
  EXPECT_EQ(sq_gettop(vm), top);
}

}  // namespace
