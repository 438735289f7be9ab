#include "start_window_fltk.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "embedded_assets.h"
#include "text_font_fontconfig.h"

namespace orvantis {
namespace {

constexpr Fl_Color kWhite = FL_WHITE;
const Fl_Color kRed = fl_rgb_color(255, 0, 0);
// FLTK draws a left-aligned label this far in from each side of its box.
constexpr int kFltkLabelInset = 3;
// The font slot for the error message's font, chosen per message.
constexpr Fl_Font kMessageFont = FL_FREE_FONT;
// What FLTK takes for "no time limit" in Fl::wait.
constexpr double kNoTimeLimit = 1e20;

// The user's own input to the window: what the window refuses while the main
// program runs. Focus, activation, exposure and the window manager's messages
// are not among them.
bool IsUserInput(int event) {
  switch (event) {
    case FL_PUSH:
    case FL_RELEASE:
    case FL_DRAG:
    case FL_MOUSEWHEEL:
    case FL_KEYDOWN:
    case FL_KEYUP:
    case FL_SHORTCUT:
      return true;
    default:
      return false;
  }
}

Fl_Color FltkColour(const RgbColour& colour) {
  return fl_rgb_color(colour.red, colour.green, colour.blue);
}

// The picture at the size `area` asks for, smoothly scaled; nothing when the
// picture is drawn as it is (at 96 dpi) or could not be read.
std::unique_ptr<Fl_Image> ScaledToFit(Fl_Image& picture, const LayoutRect& area) {
  if (picture.w() <= 0 || picture.h() <= 0) return nullptr;
  if (picture.w() == area.width && picture.h() == area.height) return nullptr;
  const Fl_RGB_Scaling previous = Fl_Image::RGB_scaling();
  Fl_Image::RGB_scaling(FL_RGB_SCALING_BILINEAR);
  std::unique_ptr<Fl_Image> scaled(picture.copy(area.width, area.height));
  Fl_Image::RGB_scaling(previous);
  return scaled;
}

// The sans font that fontconfig finds for every character of `text`, or FLTK's
// own sans when no font holds them all. FLTK's X renderer draws a label with one
// font, so a folder name in Chinese or Japanese letters would otherwise be boxes.
Fl_Font FontCovering(const std::string& text) {
  const std::optional<std::string> family = SansFamilyCovering(text);
  if (!family) return FL_HELVETICA;
  // FLTK keeps the name's pointer, not a copy: the names stay for the program's
  // life. A leading blank asks for the regular style.
  static std::set<std::string> names;
  const std::string& name = *names.insert(" " + *family).first;
  Fl::set_font(kMessageFont, name.c_str());
  return kMessageFont;
}

// A small modal box: the error icon, the text and one OK button.
class ErrorMessageBox {
 public:
  ErrorMessageBox(const std::string& text, const MessageBoxLayout& layout,
                  const std::optional<MessageBoxColours>& colours)
      : text_(text), layout_(layout), colours_(colours) {}

  // Centred over `owner`, or on the screen when there is none. `accessibility`,
  // when set, is told when the box opens and closes; a box with no owner is the
  // program's only window, and screen readers are given it on its own.
  void ShowModalOver(const Fl_Window* owner, WindowAccessibility* accessibility) {
    const Fl_Font font = FontCovering(text_);
    fl_font(font, layout_.textFontHeight);
    int textWidth = layout_.textWrapWidth;
    int textHeight = 0;
    fl_measure(text_.c_str(), textWidth, textHeight, 0);
    const int boxWidth = std::max(textWidth, layout_.textMinWidth) + 2 * kFltkLabelInset;
    const int boxHeight = std::max(textHeight, layout_.textMinHeight);
    const int width = layout_.textLeft + boxWidth + layout_.textRightMargin;
    const int height = layout_.textTop + boxHeight + layout_.buttonGap + layout_.buttonHeight +
                       layout_.buttonBottomMargin;
    const int left =
        owner ? owner->x() + (owner->w() - width) / 2 : Fl::x() + (Fl::w() - width) / 2;
    const int top =
        owner ? owner->y() + (owner->h() - height) / 2 : Fl::y() + (Fl::h() - height) / 2;
    Fl_Window dialog(left, top, width, height, kApplicationTitle);
    Fl_Box icon(layout_.icon.left, layout_.icon.top, layout_.icon.width, layout_.icon.height, "X");
    icon.box(FL_OVAL_BOX);
    icon.color(kRed);
    icon.labelcolor(kWhite);
    icon.labelfont(FL_HELVETICA_BOLD);
    icon.labelsize(layout_.iconFontHeight);
    Fl_Box message(layout_.textLeft, layout_.textTop, boxWidth, boxHeight);
    message.copy_label(text_.c_str());
    message.labelfont(font);
    message.labelsize(layout_.textFontHeight);
    message.align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_WRAP);
    PushButton ok({width - layout_.buttonRightMargin - layout_.buttonWidth,
                   height - layout_.buttonBottomMargin - layout_.buttonHeight, layout_.buttonWidth,
                   layout_.buttonHeight},
                  "OK");
    ok.labelsize(layout_.textFontHeight);
    if (colours_) {
      dialog.color(FltkColour(colours_->message.background));
      message.labelcolor(FltkColour(colours_->message.text));
      icon.color(FltkColour(colours_->icon.background));
      icon.labelcolor(FltkColour(colours_->icon.text));
      ok.SetColours(colours_->button);
    }
    ok.shortcut(FL_Enter);
    ok.callback([](Fl_Widget* button, void*) { button->window()->hide(); });
    dialog.end();
    dialog.set_modal();
    dialog.show();
    ok.take_focus();
    const std::unique_ptr<WindowAccessibility> alone =
        owner ? nullptr : MakeMessageBoxAccessibility(dialog);
    if (alone) accessibility = alone.get();
    // A reader finds the box while it is shown, and loses it when it closes, even
    // through an error of the loop's handlers.
    struct ReadableWhileShown {
      WindowAccessibility* accessibility;
      ~ReadableWhileShown() {
        if (accessibility) accessibility->MessageClosed();
      }
    } readable{accessibility};
    if (accessibility) accessibility->MessageOpened(dialog, message, ok);
    while (dialog.shown()) Fl::wait();
  }

 private:
  std::string text_;
  MessageBoxLayout layout_;
  std::optional<MessageBoxColours> colours_;
};

}  // namespace

PictureBox::PictureBox(const LayoutRect& area, Fl_Image& picture)
    : Fl_Box(area.left, area.top, area.width, area.height), picture_(&picture) {
  box(FL_NO_BOX);
}

void PictureBox::draw() { picture_->draw(x(), y(), w(), h()); }

PushButton::PushButton(const LayoutRect& area, const char* caption)
    : Fl_Button(area.left, area.top, area.width, area.height, caption) {}

void PushButton::SetColours(const std::optional<ButtonColours>& colours) {
  colours_ = colours;
  if (colours_) {
    // The face's colour is also what FLTK draws the keyboard focus against.
    color(FltkColour(colours_->face));
    labelcolor(FltkColour(colours_->text));
  } else {
    color(FL_BACKGROUND_COLOR);
    labelcolor(FL_FOREGROUND_COLOR);
  }
  redraw();
}

void PushButton::draw() {
  if (!colours_) {
    Fl_Button::draw();
    return;
  }
  // Pressed, the face and the caption change places, as a high-contrast theme
  // shows a pressed button.
  const bool pressed = value() != 0;
  const bool enabled = active_r() != 0;
  const RgbColour face = pressed ? colours_->text : colours_->face;
  const RgbColour caption = !enabled  ? colours_->disabledText
                            : pressed ? colours_->face
                                      : colours_->text;
  const RgbColour border = enabled ? colours_->border : colours_->disabledText;
  fl_rectf(x(), y(), w(), h(), FltkColour(face));
  // A line two pixels wide, so that the button's edge shows on a face of the
  // window's own colour.
  fl_color(FltkColour(border));
  fl_rect(x(), y(), w(), h());
  fl_rect(x() + 1, y() + 1, w() - 2, h() - 2);
  // Drawn here rather than by draw_label(), which would fade a disabled caption
  // into FLTK's grey whatever its colour.
  fl_font(labelfont(), labelsize());
  fl_color(FltkColour(caption));
  fl_draw(label(), x(), y(), w(), h(), align());
  if (Fl::focus() == this) draw_focus();
}

WarningLabel::WarningLabel(const LayoutRect& area, const char* text)
    : Fl_Box(area.left, area.top, area.width, area.height, text) {
  box(FL_FLAT_BOX);
  align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
}

void WarningLabel::draw() {
  const int right = window() ? window()->w() : x() + w();
  fl_rectf(x(), y(), std::max(w(), right - x()), h(), color());
  draw_label();
}

Form1::Form1(const NativePath& appFolder, const StartWindowLayout& layout,
             const StartWindowColours& colours)
    : Fl_Double_Window(layout.clientWidth, layout.clientHeight, kWindowTitle),
      layout_(layout),
      colours_(colours),
      picture_("background.jpg", assets::kBackgroundJpeg),
      scaledPicture_(ScaledToFit(picture_, layout.picture)),
      icon_("icon.png", assets::kIconPng, static_cast<int>(assets::kIconPngSize)),
      pictureBox_(layout.picture, scaledPicture_ ? *scaledPicture_ : picture_),
      Command1(layout.command1, kStartCaption),
      LblClose(layout.lblClose, kCloseWarning),
      sequence_(appFolder, *this, services_) {
  ApplyColours();
  Command1.labelfont(FL_HELVETICA_BOLD);
  Command1.labelsize(layout.buttonFontHeight);
  Command1.shortcut(FL_Enter);  // the default button
  Command1.callback(OnCommand1Click, this);

  LblClose.labelfont(FL_HELVETICA_BOLD);
  LblClose.labelsize(layout.labelFontHeight);

  end();
  size_range(layout.clientWidth, layout.clientHeight, layout.clientWidth,
             layout.clientHeight);  // fixed size
  icon(&icon_);
  callback(OnCloseRequest, this);
  sequence_.OnLoad();
}

int Form1::handle(int event) {
  // While the main program runs, a click or a key is taken and dropped: nothing may
  // start a second run, and Escape goes no further either. A key that a screen
  // reader's listener consumed never gets here.
  if (waitingForProcessEnd_ && IsUserInput(event)) return 1;
  // The keypad's Enter presses the default button as Return does (a button has
  // one shortcut only). FLTK sends no events to a disabled button; nor does this.
  if (event == FL_SHORTCUT && Fl::test_shortcut(FL_KP_Enter) && Command1.active_r()) {
    Command1.do_callback();
    return 1;
  }
  // Where the keyboard went is told to screen readers once FLTK has settled it (a
  // disabled Start hands it to the window through a nested FL_FOCUS): not here.
  return Fl_Double_Window::handle(event);
}

void Form1::TellAccessibility() {
  if (accessibility_) accessibility_->WindowChanged();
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
    // The main program runs: the close waits for the second write, and is carried
    // out at the yield that follows it.
    if (form->waitingForProcessEnd_) {
      form->closeAfterTheRun_ = true;
      return;
    }
    form->Close();
  });
}

void Form1::Close() {
  // Hidden, the window is closed: the event loop ends once the running handler (a
  // presence check's yield, it may be) has returned.
  sequence_.OnWindowClosed();
  hide();
}

void Form1::EnableStart() {
  // Disabling gave the keyboard to the window itself; FLTK hands it back to Start
  // here, and a screen reader is told.
  Command1.activate();
  TellAccessibility();
}
void Form1::DisableStart() {
  Command1.deactivate();
  TellAccessibility();
}
void Form1::ShowCloseWarning() {
  LblClose.show();
  TellAccessibility();
}
void Form1::HideCloseWarning() {
  LblClose.hide();
  TellAccessibility();
}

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
  if (closeAfterTheRun_) {
    closeAfterTheRun_ = false;
    Close();
  }
}

void Form1::ShowErrorMessage(const std::string& text) {
  ErrorMessageBox(text, MessageBoxLayoutForDpi(layout_.dpi), colours_.messageBox)
      .ShowModalOver(this, accessibility_);
}

void ShowStartUpErrorMessage(const std::string& text, const MessageBoxLayout& layout,
                             const StartWindowColours& colours) {
  ErrorMessageBox(text, layout, colours.messageBox).ShowModalOver(nullptr, nullptr);
}

void Form1::FollowDesktop(const StartWindowLayout& layout, const StartWindowColours& colours) {
  const bool newLayout = !(layout == layout_);
  const bool newColours = !(colours == colours_);
  if (!newLayout && !newColours) return;
  layout_ = layout;
  colours_ = colours;
  if (newLayout) ApplyLayout();
  ApplyColours();
  redraw();
  // A reader finds Start and the warning where they are now.
  if (newLayout) TellAccessibility();
}

void Form1::ApplyColours() {
  color(FltkColour(colours_.background));
  Command1.SetColours(colours_.button);
  LblClose.color(FltkColour(colours_.warning.background));
  LblClose.labelcolor(FltkColour(colours_.warning.text));
}

void Form1::ApplyLayout() {
  // The picture first: the box must not draw one that is gone.
  std::unique_ptr<Fl_Image> scaled = ScaledToFit(picture_, layout_.picture);
  pictureBox_.SetPicture(scaled ? *scaled : picture_);
  scaledPicture_ = std::move(scaled);
  // The fixed size first, so that the window manager lets the window take it; FLTK
  // then writes its own window manager hints again, which take minimise and
  // maximise back.
  size_range(layout_.clientWidth, layout_.clientHeight, layout_.clientWidth, layout_.clientHeight);
  size(layout_.clientWidth, layout_.clientHeight);
  KeepFixedSingleBorder();
  // Each widget where the layout puts it, not where FLTK's proportional resizing
  // of the group would.
  const auto place = [](Fl_Widget& widget, const LayoutRect& area) {
    widget.resize(area.left, area.top, area.width, area.height);
  };
  place(pictureBox_, layout_.picture);
  place(Command1, layout_.command1);
  place(LblClose, layout_.lblClose);
  init_sizes();
  Command1.labelsize(layout_.buttonFontHeight);
  LblClose.labelsize(layout_.labelFontHeight);
}

// FLTK's own loop runs while the main program does, as when idle: the window is
// repainted when it is exposed, follows the window manager, the focus and its
// activation, and the screen readers' key listeners and GLib's context are served
// from it. The main program's end is one more descriptor of that loop; the user's
// input is refused meanwhile (handle, OnCloseRequest).
long Form1::WaitForProcessEnd(ProcessEndSignal processEnd) {
  // A descriptor that select refuses would fail every round of the loop.
  if (::fcntl(processEnd, F_GETFD) < 0) return errno;
  // Watched, and the input refused, for as long as the wait lasts, however it ends.
  struct Waiting {
    Form1& form;
    int descriptor;
    bool ended = false;
    Waiting(Form1& waitingForm, int endDescriptor) : form(waitingForm), descriptor(endDescriptor) {
      Fl::add_fd(descriptor, FL_READ, OnProcessEnded, &ended);
      form.waitingForProcessEnd_ = true;
    }
    ~Waiting() {
      form.waitingForProcessEnd_ = false;
      Fl::remove_fd(descriptor, FL_READ);
    }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
  } waiting(*this, processEnd);
  while (!waiting.ended) {
    if (Fl::wait(kNoTimeLimit) >= 0 || errno == EINTR) continue;
    return errno ? errno : EIO;
  }
  return 0;
}

void Form1::OnProcessEnded(int, void* ended) { *static_cast<bool*>(ended) = true; }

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
