#include "foundation/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/paths.h"
#include "tests/test_files.h"

using ::testing::AllOf;
using ::testing::ContainsRegex;
using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {
void printV(const char* format, ...) {
  va_list args;
  va_start(args, format);
  logPrintV(format, args);
  va_end(args);
}

void shutdownMarker() { fputs("[shutdown ran]\n", stderr); }

void shutdownThatFails() {
  fputs("[shutdown ran]\n", stderr);
  fatalError("second failure during shutdown");
}

}  // namespace

TEST(Log, LinesPrintsAndVaList) {
  testing::internal::CaptureStdout();
  logMessage("value %d", 7);
  logMessage("ends in newline\n");  // gives an empty line after it
  logPrint("no %s", "break");
  printV("|%03d", 5);
  logMessage("%s", "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "value 7\nends in newline\n\nno break|005\n");
}

// The message is on standard error exactly once, before the box (which logs it on standard
// output) and the shutdown.
TEST(FatalErrorDeathTest, MessageOnceThenBoxShutdownExit100) {
  const std::string outPath = testing::TempDir() + "fatal_once_stdout.txt";
  EXPECT_EXIT(
      {
        if (!freopen(outPath.c_str(), "w", stdout)) abort();
        setFatalShutdown(shutdownMarker);
        fatalError("can't create %s", "scene image texture");
      },
      ExitedWithCode(100),
      ContainsRegex("^\n\ncan't create scene image texture\n"
                    "\\[shutdown ran\\]\n$"));
  EXPECT_EQ(readFile(outPath), "ERROR: can't create scene image texture\n");
  std::remove(outPath.c_str());
}

// Boxes other than the fatal one still put their text on standard error, under the caption.
TEST(ErrorBox, CaptionUsesProgramTitle) {
  setProgramTitle("Tessaril Launcher");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  showErrorBox("x");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Tessaril Launcher - FATAL ERROR: x\n");
  setProgramTitle("Tessaril 0.06 DEMO");
}

TEST(FatalErrorDeathTest, AssertReportsFileLineAndExpression) {
  const int two = 2;
  EXPECT_EXIT(ASSERT(two == 3), ExitedWithCode(100),
              ContainsRegex("log_test\\.cpp\\([0-9]+\\): failed ASSERT\\(two == 3\\)"));
  ASSERT(two == 2);  // a true assertion does nothing
}

// stderr gets the whole message; the box (and its "ERROR: " log line) the first 4095 characters.
TEST(FatalErrorDeathTest, LongMessageIsCutOnlyInTheBox) {
  const std::string longText(5000, 'A');
  const std::string outPath = testing::TempDir() + "fatal_stdout.txt";
  EXPECT_EXIT(
      {
        if (!freopen(outPath.c_str(), "w", stdout)) abort();
        fatalError("%s", longText.c_str());
      },
      ExitedWithCode(100),
      AllOf(HasSubstr("\n\n" + longText + "\n"), Not(HasSubstr("FATAL ERROR"))));
  EXPECT_EQ(readFile(outPath), "ERROR: " + std::string(4095, 'A') + "\n");
  std::remove(outPath.c_str());
}

// A fatal error inside the shutdown run by the fatal path: no second box, no second
// shutdown, still exit code 100, and the second message is on record.
TEST(FatalErrorDeathTest, ReentryDuringShutdownExitsAt100) {
  const std::string outPath = testing::TempDir() + "fatal_reentry_stdout.txt";
  EXPECT_EXIT(
      {
        if (!freopen(outPath.c_str(), "w", stdout)) abort();
        setFatalShutdown(shutdownThatFails);
        fatalError("first failure");
      },
      ExitedWithCode(100),
      AllOf(HasSubstr("\n\nfirst failure\n"), Not(HasSubstr("FATAL ERROR")),
            HasSubstr("\n\nsecond failure during shutdown\n"),
            Not(ContainsRegex("shutdown ran.*shutdown ran"))));
  EXPECT_EQ(readFile(outPath), "ERROR: first failure\n");  // one box only
  std::remove(outPath.c_str());
}

TEST(ErrorBox, LogsAndReturns) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  showErrorBox("Error in sky script:\nbad");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: Error in sky script:\nbad\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string(getProgramTitle()) + " - FATAL ERROR: Error in sky script:\nbad\n");
}
