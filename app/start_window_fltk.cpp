#include "start_window_fltk.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <cstdlib>

#include "embedded_assets.h"

namespace orvantis {
namespace {

constexpr int kClientWidth = 400;
constexpr int kClientHeight = 383;
constexpr Fl_Color kWhite = FL_WHITE;
const Fl_Color kRed = fl_rgb_color(255, 0, 0);
// "MS Sans Serif" 9.75 and 12 points at 96 dpi; the system's sans serif stands in.
constexpr Fl_Fontsize kButtonFontSize = 13;
constexpr Fl_Fontsize kLabelFontSize = 16;

// A small modal box: the error icon, the text and one OK button.
class ErrorMessageBox {
 public:
  explicit ErrorMessageBox(const std::string& text) : text_(text) {}

  void ShowModalOver(const Fl_Window& owner) {
    fl_font(FL_HELVETICA, 14);
    int textWidth = 300;
    int textHeight = 0;
    fl_measure(text_.c_str(), textWidth, textHeight, 0);
    const int width = std::max(textWidth, 200) + 100;
    const int height = std::max(textHeight, 48) + 70;
    Fl_Window dialog(owner.x() + (owner.w() - width) / 2, owner.y() + (owner.h() - height) / 2,
                     width, height, kApplicationTitle);
    Fl_Box icon(16, 16, 48, 48, "X");
    icon.box(FL_OVAL_BOX);
    icon.color(kRed);
    icon.labelcolor(kWhite);
    icon.labelfont(FL_HELVETICA_BOLD);
    icon.labelsize(28);
    Fl_Box message(80, 16, width - 96, height - 70);
    message.copy_label(text_.c_str());
    message.labelsize(14);
    message.align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_WRAP);
    Fl_Button ok(width - 96, height - 44, 80, 30, "OK");
    ok.shortcut(FL_Enter);
    ok.callback([](Fl_Widget* button, void*) { button->window()->hide(); });
    dialog.end();
    dialog.set_modal();
    dialog.show();
    ok.take_focus();
    while (dialog.shown()) Fl::wait();
  }

 private:
  std::string text_;
};

}  // namespace

Form1::Form1(const NativePath& appFolder)
    : Fl_Double_Window(kClientWidth, kClientHeight, kWindowTitle),
      picture_("background.jpg", assets::kBackgroundJpeg),
      icon_("icon.png", assets::kIconPng, static_cast<int>(assets::kIconPngSize)),
      pictureBox_(0, 0, picture_.w(), picture_.h()),
      Command1(236, 228, 73, 45, kStartCaption),
      LblClose(232, 28, 145, 25, kCloseWarning),
      sequence_(appFolder, *this, services_) {
  color(kWhite);
  pictureBox_.box(FL_NO_BOX);
  pictureBox_.image(picture_);
  pictureBox_.align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT | FL_ALIGN_CLIP);

  Command1.labelfont(FL_HELVETICA_BOLD);
  Command1.labelsize(kButtonFontSize);
  Command1.shortcut(FL_Enter);  // the default button
  Command1.callback(OnCommand1Click, this);

  LblClose.box(FL_FLAT_BOX);
  LblClose.color(kWhite);
  LblClose.labelcolor(kRed);
  LblClose.labelfont(FL_HELVETICA_BOLD);
  LblClose.labelsize(kLabelFontSize);
  LblClose.align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);

  end();
  size_range(kClientWidth, kClientHeight, kClientWidth, kClientHeight);  // fixed size
  icon(&icon_);
  callback(OnCloseRequest, this);
  sequence_.OnLoad();
}

// The callbacks are called from FLTK's own code: no exception may leave them.
void Form1::OnCommand1Click(Fl_Widget*, void* data) {
  auto* form = static_cast<Form1*>(data);
  RunEventHandler(*form, [form] { form->sequence_.OnStartClicked(); });
}

void Form1::OnCloseRequest(Fl_Widget*, void* data) {
  auto* form = static_cast<Form1*>(data);
  RunEventHandler(*form, [form] {
    // Escape does not close the launcher; the close box does.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    // Hidden, the window is closed: the event loop ends once the running
    // handler (a presence check's yield, it may be) has returned.
    form->sequence_.OnWindowClosed();
    form->hide();
  });
}

void Form1::EnableStart() { Command1.activate(); }
void Form1::DisableStart() { Command1.deactivate(); }
void Form1::ShowCloseWarning() { LblClose.show(); }
void Form1::HideCloseWarning() { LblClose.hide(); }

void Form1::RepaintNow() {
  redraw();
  Fl::flush();
  // Wait until the server has drawn it: the next step may block for a long time.
  if (fl_display) XSync(fl_display, False);
}

void Form1::YieldToPendingEvents() {
  // Fetch what the server holds for us first, so that "pending" means everything
  // that happened up to now.
  if (fl_display) XSync(fl_display, False);
  Fl::check();
}

void Form1::ShowErrorMessage(const std::string& text) {
  ErrorMessageBox(text).ShowModalOver(*this);
}

void Form1::EndProgram(int status) { std::exit(status); }

void Form1::KeepFixedSingleBorder() {
  if (!fl_display || !shown()) return;
  // Motif window manager hints: move and close only, a title bar and a border.
  struct {
    unsigned long flags, functions, decorations;
    long inputMode;
    unsigned long status;
  } hints = {1 | 2, 4 | 32, 2 | 8 | 16, 0, 0};
  const Atom property = XInternAtom(fl_display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(fl_display, fl_xid(this), property, property, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&hints), 5);
}

}  // namespace orvantis
