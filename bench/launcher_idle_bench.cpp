// The launcher's idle cost: bin/portico runs untouched for 10 s on the current display and the
// processor time it used in that time (user + system, from /proc) is printed as a share of one
// core. Goal: under 2 %. Run under Xvfb: tests/run_in_xvfb.sh build/bench/launcher_idle_bench
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "bench/bench_bin.h"
#include "platform/win32_shell.h"

namespace {
// utime + stime of a process in clock ticks, or -1.
long long cpuTicks(unsigned pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(f, line)) return -1;
  // The fields after the command name in parentheses (which may hold spaces).
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return utime + stime;
}
}  // namespace

int main() {
  const char* display = getenv("DISPLAY");
  if (!display || !*display) {
    fprintf(stderr, "no display: run under Xvfb (tests/run_in_xvfb.sh %s)\n", "build/bench/launcher_idle_bench");
    return 1;
  }
  const std::filesystem::path portico = benchBinDir() / "portico";
  setenv("TESSARIL_NO_DIALOGS", "1", 1);
  STARTUPINFOA si = {sizeof si};
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(portico.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    fprintf(stderr, "can't start %s\n", portico.c_str());
    return 1;
  }
  // Past its start-up, then 10 s of nothing.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long long before = cpuTicks(pi.dwProcessId);
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const long long after = cpuTicks(pi.dwProcessId);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::system(("kill -TERM " + std::to_string(pi.dwProcessId)).c_str());
  if (before < 0 || after < 0) {
    fprintf(stderr, "portico ended early\n");
    return 1;
  }
  const double cpu = (double)(after - before) / (double)sysconf(_SC_CLK_TCK);
  printf("portico idle: %.3f s of processor time in %.1f s = %.2f %% of one core (goal: under 2 %%)\n", cpu, seconds,
         100.0 * cpu / seconds);
  return 0;
}
