// The game program.
#include "game/settings.h"
#include "game/startup.h"

// Stores the arguments for loadSettings, then runs WinMain, whose result becomes the exit code.
int main(int argc, char** argv) {
  setCommandLineArgs(argc, argv);
  return WinMain(nullptr, nullptr, "", 0);
}
