// The launcher on Windows: the start window is the whole program. It reads no
// command line.
#include <windows.h>

#include "run_launcher_win32.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  return orvantis::win32::RunLauncher(instance, showCommand, [](orvantis::Form1&) {});
}
