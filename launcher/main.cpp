// The launcher program.
#include "launcher/portico.h"

int main() { return WinMain(nullptr, nullptr, "", 0); }
