// Prints the start window's layout at the resolutions given, one JSON object a
// line, so that the end-to-end tests compare the real window with the layout code
// itself instead of working the figures out again.
//
//   orvantis_print_layout DPI...
#include <cstdio>
#include <cstdlib>

#include "window_layout.h"

namespace {

void PrintRect(const char* name, const orvantis::LayoutRect& rect) {
  std::printf(", \"%s\": [%d, %d, %d, %d]", name, rect.left, rect.top, rect.width, rect.height);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DPI...\n", argv[0]);
    return 2;
  }
  for (int index = 1; index < argc; ++index) {
    const orvantis::StartWindowLayout layout = orvantis::LayoutForDpi(std::atoi(argv[index]));
    std::printf("{\"dpi\": %d, \"client\": [%d, %d]", layout.dpi, layout.clientWidth,
                layout.clientHeight);
    PrintRect("command1", layout.command1);
    PrintRect("lblClose", layout.lblClose);
    PrintRect("picture", layout.picture);
    std::printf(", \"buttonFontHeight\": %d, \"labelFontHeight\": %d}\n", layout.buttonFontHeight,
                layout.labelFontHeight);
  }
  return 0;
}
