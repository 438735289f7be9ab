#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_JPEG_Image.H>
#include <FL/Fl_PNG_Image.H>

#include <memory>
#include <optional>
#include <string>

#include "start_window.h"
#include "window_accessibility.h"
#include "window_layout.h"

namespace orvantis {

// The background picture, drawn from its box's top-left corner. (A label image
// would be drawn a few pixels in from the box's left edge, as label text is.)
class PictureBox final : public Fl_Box {
 public:
  PictureBox(const LayoutRect& area, Fl_Image& picture);
  void draw() override;
  void SetPicture(Fl_Image& picture) { picture_ = &picture; }

 private:
  Fl_Image* picture_;
};

// A push button in the desktop's high-contrast colours when it has them: the face
// in the background, a line and the caption in the text, a disabled caption in
// its own colour (FLTK would grey it into the face). Without them it is FLTK's own
// button, drawn as FLTK draws it.
class PushButton final : public Fl_Button {
 public:
  PushButton(const LayoutRect& area, const char* caption);
  void SetColours(const std::optional<ButtonColours>& colours);
  void draw() override;

 private:
  std::optional<ButtonColours> colours_;
};

// The warning: a label on a box of its colour. FLTK draws a label on past the end
// of its box when the text is wider (its sans is wider than the form's font), so
// the box's colour runs on to the window's edge, under every letter: over the
// picture's white, a warning in a high-contrast theme's white would be lost. In
// the form's own colours that is white on the picture's white there.
class WarningLabel final : public Fl_Box {
 public:
  WarningLabel(const LayoutRect& area, const char* text);
  void draw() override;
};

// The start window on FLTK: a thin view that forwards its two events to the start
// sequence and carries out what the sequence asks. It is laid out at the
// resolution of `layout` and drawn in `colours`, and again whenever the desktop's
// resolution or colours change (FollowDesktop).
class Form1 final : public Fl_Double_Window, public StartWindowView {
 public:
  Form1(const NativePath& appFolder, const StartWindowLayout& layout,
        const StartWindowColours& colours);

  void EnableStart() override;
  void DisableStart() override;
  void ShowCloseWarning() override;
  void HideCloseWarning() override;
  void RepaintNow() override;
  void YieldToPendingEvents() override;
  void ShowErrorMessage(const std::string& text) override;
  long WaitForProcessEnd(ProcessEndSignal processEnd) override;
  void EndProgram(int status) override;

  // What a screen reader is shown of the window.
  AccessibleWidgets ReadableWidgets() { return {*this, Command1, LblClose}; }
  // Told of every change a screen reader follows, when set.
  void SetAccessibility(WindowAccessibility* accessibility) { accessibility_ = accessibility; }

  // Takes away the window manager's minimise and maximise; call after show().
  void KeepFixedSingleBorder();

  // Lays the window out anew at `layout`'s resolution (its size, Start, the warning
  // and their fonts, the picture scaled again) when that differs, and draws it in
  // `colours`; the message boxes that open after take both.
  void FollowDesktop(const StartWindowLayout& layout, const StartWindowColours& colours);

  int handle(int event) override;

 private:
  static void OnCommand1Click(Fl_Widget* button, void* form);
  static void OnCloseRequest(Fl_Widget* window, void* form);
  static void OnProcessEnded(int descriptor, void* ended);
  void Close();
  void TellAccessibility();
  void ApplyLayout();
  void ApplyColours();

  StartWindowLayout layout_;
  StartWindowColours colours_;
  Fl_JPEG_Image picture_;
  // The picture at the layout's size when that is not its own; made once.
  std::unique_ptr<Fl_Image> scaledPicture_;
  Fl_PNG_Image icon_;
  PictureBox pictureBox_;
  PushButton Command1;
  WarningLabel LblClose;
  SystemLauncherServices services_;
  StartSequence sequence_;
  WindowAccessibility* accessibility_ = nullptr;
  // In WaitForProcessEnd: the user's input is refused, and a close waits.
  bool waitingForProcessEnd_ = false;
  // A close came during the run; it is carried out at the yield after it.
  bool closeAfterTheRun_ = false;
};

// The error message box for an error that stops the launcher before its window
// exists, centred on the screen, in the desktop's `colours`, and given to screen
// readers on its own; returns when it is dismissed. The display must be open.
void ShowStartUpErrorMessage(const std::string& text, const MessageBoxLayout& layout,
                             const StartWindowColours& colours);

}  // namespace orvantis
