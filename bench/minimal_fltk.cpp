// The floor of the launcher's start-up: a window of the launcher's size and title
// with the launcher's picture, and nothing else.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_JPEG_Image.H>

#include "embedded_assets.h"

int main() {
  Fl_Double_Window window(400, 383, "Orvantis Demo");
  Fl_JPEG_Image picture("background.jpg", orvantis::assets::kBackgroundJpeg);
  Fl_Box box(0, 0, picture.w(), picture.h());
  box.box(FL_NO_BOX);
  box.image(picture);
  box.align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT | FL_ALIGN_CLIP);
  window.color(FL_WHITE);
  window.end();
  window.show();
  return Fl::run();
}
