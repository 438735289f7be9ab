#include "start_window_win32.h"

#include <cstdio>
#include <utility>

#include "dpi_win32.h"
#include "resource_ids.h"
#include "start_window_texts.h"
#include "untrapped_error.h"
#include "wait_answering_readers_win32.h"
#include "win32_text.h"

namespace orvantis {
namespace {

constexpr wchar_t kClassName[] = L"Form1";
constexpr int kCommand1Id = 101;
constexpr int kLblCloseId = 102;
constexpr UINT kNeverPostedMessage = WM_APP + 0x3FFF;
// Windows 10 1703's WM_GETDPISCALEDSIZE, which the headers declare only for
// programs that need Windows 10; older systems never send it.
constexpr UINT kGetDpiScaledSize = 0x02E4;
// Fixed single border: a caption with the close box, no minimise or maximise,
// not resizable.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExtendedStyle = WS_EX_CONTROLPARENT;
constexpr UINT kErrorMessageStyle = MB_OK | MB_ICONERROR;
static_assert(kErrorMessageStyle == 16);
// How long a session that ends for good waits for the main program, which has its
// own end to see to, before the record's second write is made all the same.
constexpr DWORD kSessionEndWaitMilliseconds = 10000;

// The outer size of the window for `layout`'s client area.
SIZE FrameSize(const StartWindowLayout& layout) {
  return win32::FrameSizeForClient(layout.clientWidth, layout.clientHeight, layout.dpi, kStyle,
                                   kExtendedStyle);
}

HWND CreateControl(const wchar_t* className, const std::string& caption, DWORD style,
                   const LayoutRect& rect, HWND parent, int id, HINSTANCE instance, HFONT font) {
  HWND control =
      CreateWindowExW(0, className, win32::ToWide(caption).c_str(), WS_CHILD | WS_VISIBLE | style,
                      rect.left, rect.top, rect.width, rect.height, parent,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  if (control) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

// The window class of the form, with the program's icon. It stays registered for
// the life of the process; a second window of it finds it there. Returns what
// failed, or nothing.
std::optional<std::string> RegisterFormClass(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_FORM1),
                                                    IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                                    GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
  windowClass.hIconSm = static_cast<HICON>(
      LoadImageW(instance, MAKEINTRESOURCEW(IDI_FORM1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                 GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszClassName = kClassName;
  if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return "the window class could not be registered: " + win32::SystemMessage(GetLastError());
  }
  return std::nullopt;
}

void Place(HWND control, const LayoutRect& rect) {
  SetWindowPos(control, nullptr, rect.left, rect.top, rect.width, rect.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

Form1::Form1(const NativePath& appFolder, LauncherServices& services,
             std::span<const unsigned char> picture, win32::HighContrastQuery highContrastOn)
    : colours_(highContrastOn), pictureJpeg_(picture), sequence_(appFolder, *this, services) {}

Form1::~Form1() {
  if (window_) DestroyWindow(window_);
}

std::optional<std::string> Form1::Create(HINSTANCE instance) {
  instance_ = instance;
  if (auto failure = RegisterFormClass(instance, WindowProc)) return failure;

  // Sized for the system's resolution, the main monitor's; the load event lays the
  // window out for the resolution of the monitor it really is on.
  const StartWindowLayout systemLayout = LayoutForDpi(win32::SystemDpi());
  const SIZE frame = FrameSize(systemLayout);
  createFailure_.reset();
  const HWND window = CreateWindowExW(
      kExtendedStyle, kClassName, win32::ToWide(kWindowTitle).c_str(), kStyle, CW_USEDEFAULT,
      CW_USEDEFAULT, frame.cx, frame.cy, nullptr, nullptr, instance, this);
  if (window) {
    if (layout_.dpi != systemLayout.dpi) {
      const SIZE fitted = FrameSize(layout_);
      SetWindowPos(window, nullptr, 0, 0, fitted.cx, fitted.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return std::nullopt;
  }
  // When the load event failed, the system has destroyed the window since, and
  // its last error says nothing about why: the load event kept the reason.
  if (createFailure_) return createFailure_;
  return win32::SystemMessage(GetLastError());
}

void Form1::Show(int showCommand) {
  ShowWindow(window_, showCommand);
  UpdateWindow(window_);
}

int Form1::RunMessageLoop() {
  MSG message{};
  while (!quitStatus_) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) return ReportMessageLoopFailure(GetLastError());
    if (got) {
      Dispatch(message);
    } else {
      quitStatus_ = static_cast<int>(message.wParam);
    }
  }
  return *quitStatus_;
}

// The queue could not be read (the system says why), so no message will ever come,
// the quit included: the program ends, as after any error nothing traps.
int Form1::ReportMessageLoopFailure(unsigned long number) {
  const std::string report =
      FormatRunTimeError(static_cast<long>(number), "The window's messages could not be read: " +
                                                        win32::SystemMessage(number));
  (void)std::fprintf(stderr, "%s: %s\n", kApplicationTitle, report.c_str());
  ShowErrorMessage(report);
  return 1;
}

void Form1::Dispatch(MSG& message) {
  if (window_ && IsDialogMessageW(window_, &message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

LRESULT CALLBACK Form1::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<Form1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    form->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<Form1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!form) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    // The window's last message: the object no longer belongs to a window.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    form->window_ = nullptr;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  // An exception must not unwind through the system's frames that called us: the
  // 32-bit build's unwinder cannot pass them and would end the program unreported.
  LRESULT result = 0;
  RunEventHandler(*form, [&] { result = form->HandleMessage(message, wParam, lParam); });
  return result;
}

LRESULT Form1::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      createFailure_ = OnCreate();
      created_ = !createFailure_;
      return created_ ? 0 : -1;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_QUERYENDSESSION:
      return OnQueryEndSession(wParam, lParam);
    case WM_ENDSESSION:
      OnEndSession(wParam, lParam);
      return 0;
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_SETFOCUS:
      OnSetFocus();
      return 0;
    case WM_CTLCOLORSTATIC:
      return OnCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_ERASEBKGND:
      return OnEraseBackground(reinterpret_cast<HDC>(wParam));
    case WM_SYSCOLORCHANGE:
      OnColoursChanged();
      return 0;
    case WM_SETTINGCHANGE:
      if (wParam == SPI_SETHIGHCONTRAST) OnColoursChanged();
      return DefWindowProcW(window_, message, wParam, lParam);
    case DM_GETDEFID:
      return MAKELRESULT(kCommand1Id, DC_HASDEFID);
    case kGetDpiScaledSize:
      return OnGetDpiScaledSize(static_cast<int>(wParam), reinterpret_cast<SIZE*>(lParam));
    case WM_DPICHANGED:
      OnDpiChanged(LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_DESTROY:
      OnDestroy();
      return 0;
    default:
      return DefWindowProcW(window_, message, wParam, lParam);
  }
}

// The load event: the controls exist, the window is not shown yet.
std::optional<std::string> Form1::OnCreate() {
  layout_ = LayoutForDpi(win32::WindowDpi(window_));
  fonts_ = win32::FontPair(layout_);
  // Creation order is tab order: Start first, then the label.
  Command1 = CreateControl(L"BUTTON", kStartCaption, WS_TABSTOP | BS_DEFPUSHBUTTON,
                           layout_.command1, window_, kCommand1Id, instance_, fonts_.Button());
  if (!Command1) return "the Start button: " + win32::SystemMessage(GetLastError());
  LblClose = CreateControl(L"STATIC", kCloseWarning, SS_LEFT | SS_NOPREFIX, layout_.lblClose,
                           window_, kLblCloseId, instance_, fonts_.Label());
  if (!LblClose) return "the warning label: " + win32::SystemMessage(GetLastError());
  // Without it a reader still reads the warning, but may not speak it unasked.
  if (auto failure = warningLiveRegion_.Mark(LblClose)) {
    (void)std::fprintf(stderr, "%s: the warning is no live region for screen readers: %s\n",
                       kApplicationTitle, failure->c_str());
  }
  if (auto failure = picture_.Load(pictureJpeg_)) return "the picture: " + *failure;
  picture_.ScaleTo({layout_.picture.width, layout_.picture.height});
  sequence_.OnLoad();
  return std::nullopt;
}

void Form1::OnCommand(int id, int notification) {
  if (id == kCommand1Id && notification == BN_CLICKED && IsWindowEnabled(Command1)) {
    sequence_.OnStartClicked();
    EndShutdownBlock();
    // The sequence is over: a close that came during the run takes effect now.
    if (closeDeferred_ && !RunUnderWay()) {
      closeDeferred_ = false;
      DestroyWindow(window_);
    }
  }
}

// Closing the window ends the program, as the system's own handling would do. While
// the run is under way the wait answers messages sent from other programs, and a
// close can be among them: the window then stays, with its warning, until the
// second write is made, since a launcher that vanished before it would lose it.
void Form1::OnClose() {
  if (RunUnderWay()) {
    closeDeferred_ = true;
    return;
  }
  DestroyWindow(window_);
}

// Outside a run the session ends as the system's own handling lets it. During a
// run the launcher asks it to wait, and names the reason, the warning's text, in
// the system's screen of programs that hold the session up: ended now, it would
// never make the record's second write.
LRESULT Form1::OnQueryEndSession(WPARAM wParam, LPARAM lParam) {
  if (!RunUnderWay()) return DefWindowProcW(window_, WM_QUERYENDSESSION, wParam, lParam);
  if (!shutdownBlocked_) {
    shutdownBlocked_ = ShutdownBlockReasonCreate(window_, win32::ToWide(kCloseWarning).c_str());
    // Without a reason the session still waits; the system only shows no text for
    // it. Wine, which has no such screen, answers ERROR_CALL_NOT_IMPLEMENTED.
    const DWORD failure = shutdownBlocked_ ? ERROR_SUCCESS : GetLastError();
    if (failure != ERROR_SUCCESS && failure != ERROR_CALL_NOT_IMPLEMENTED) {
      (void)std::fprintf(stderr, "%s: no reason for holding the session's end: %s\n",
                         kApplicationTitle, win32::SystemMessage(failure).c_str());
    }
  }
  return FALSE;
}

// The session ends for good (the user chose to end it all the same). From now on
// the system may end the launcher at any moment: as soon as this returns, and
// sooner when the answer takes longer than it allows. So while the main program
// runs the record is written at once. The main program gets a session end of its
// own, and may write the record as it ends: the launcher waits a bounded time for
// that end and, should it come, writes the record once more before it answers.
void Form1::OnEndSession(WPARAM ending, LPARAM lParam) {
  if (ending && waitingFor_) {
    sequence_.OnSessionEnding();
    if (win32::accessibility::WaitAnsweringSentMessages(waitingFor_, kSessionEndWaitMilliseconds) ==
        0) {
      sequence_.OnSessionEnding();
    }
    return;
  }
  DefWindowProcW(window_, WM_ENDSESSION, ending, lParam);
}

void Form1::EndShutdownBlock() {
  if (!shutdownBlocked_) return;
  ShutdownBlockReasonDestroy(window_);
  shutdownBlocked_ = false;
}

void Form1::OnPaint() {
  PAINTSTRUCT paint;
  HDC context = BeginPaint(window_, &paint);
  picture_.Draw(context, layout_.picture);
  EndPaint(window_, &paint);
}

// Asked before a move to a monitor of another resolution: the frame whose client
// area is the layout's there. Unanswered, the system would scale the frame as a
// whole, and the client area could miss the layout by a pixel or two.
LRESULT Form1::OnGetDpiScaledSize(int dpi, SIZE* frame) {
  if (!frame) return FALSE;
  *frame = FrameSize(LayoutForDpi(dpi));
  return TRUE;
}

// The window moved to a monitor of another resolution, or that monitor's scale
// changed: everything is laid out again for the new resolution, in the frame the
// system suggests.
void Form1::OnDpiChanged(int dpi, const RECT* suggested) {
  layout_ = LayoutForDpi(dpi);
  // The controls take the new fonts before the old ones are freed.
  win32::FontPair fonts(layout_);
  SendMessageW(Command1, WM_SETFONT, reinterpret_cast<WPARAM>(fonts.Button()), FALSE);
  SendMessageW(LblClose, WM_SETFONT, reinterpret_cast<WPARAM>(fonts.Label()), FALSE);
  fonts_ = std::move(fonts);
  Place(Command1, layout_.command1);
  Place(LblClose, layout_.lblClose);
  picture_.ScaleTo({layout_.picture.width, layout_.picture.height});
  if (suggested) {
    SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                 suggested->right - suggested->left, suggested->bottom - suggested->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  } else {  // a message with no suggestion: the frame that fits, where it is
    const SIZE frame = FrameSize(layout_);
    SetWindowPos(window_, nullptr, 0, 0, frame.cx, frame.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Whenever the window gets the focus it hands it to Start, the default button.
void Form1::OnSetFocus() {
  if (IsWindowEnabled(Command1)) SetFocus(Command1);
}

LRESULT Form1::OnCtlColorStatic(HDC context, HWND control) {
  if (control != LblClose) {
    return DefWindowProcW(window_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(context),
                          reinterpret_cast<LPARAM>(control));
  }
  SetTextColor(context, win32::ToColorRef(colours_.Colours().warning.text));
  SetBkColor(context, win32::ToColorRef(colours_.Colours().warning.background));
  return reinterpret_cast<LRESULT>(colours_.WarningBrush());
}

LRESULT Form1::OnEraseBackground(HDC context) {
  RECT client{};
  GetClientRect(window_, &client);
  FillRect(context, &client, colours_.BackgroundBrush());
  return TRUE;
}

// A change of theme while the window is open: Windows sends WM_SYSCOLORCHANGE when
// the system's colours change and WM_SETTINGCHANGE when high contrast goes on or
// off. The window takes its colours again and is drawn anew; Start, a common
// control, is told too, as the system tells only top-level windows.
void Form1::OnColoursChanged() {
  colours_.Update();
  if (Command1) SendMessageW(Command1, WM_SYSCOLORCHANGE, 0, 0);
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Closing the window ends the program. A window whose creation failed never ran:
// its end posts no quit, which would close at once the box that reports why.
void Form1::OnDestroy() {
  // The warning still exists: the system destroys the children after their parent.
  warningLiveRegion_.Clear();
  sequence_.OnWindowClosed();
  if (created_) PostQuitMessage(0);
}

// From Start's disabling to its enabling the run is under way: the record is
// written, the main program runs.
bool Form1::RunUnderWay() const { return Command1 && !IsWindowEnabled(Command1); }

void Form1::EnableStart() {
  EnableWindow(Command1, TRUE);
  // Disabling took the focus away; Start gets it back when the window is active.
  if (GetActiveWindow() == window_ && !GetFocus()) SetFocus(Command1);
}

void Form1::DisableStart() { EnableWindow(Command1, FALSE); }

// A reader does not speak a text merely because it is shown; it speaks a live
// region that says it has changed.
void Form1::ShowCloseWarning() {
  ShowWindow(LblClose, SW_SHOWNA);
  warningLiveRegion_.Announce();
}

void Form1::HideCloseWarning() { ShowWindow(LblClose, SW_HIDE); }

void Form1::RepaintNow() {
  RedrawWindow(window_, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  GdiFlush();
  // A look at the queue for a message that never comes: nothing is taken or
  // handled, but a system that composes windows off-screen (Wine, for one) puts
  // what was just drawn on the screen now, before the thread blocks.
  MSG none;
  PeekMessageW(&none, window_, kNeverPostedMessage, kNeverPostedMessage, PM_NOREMOVE);
}

// Handles the messages that are already waiting, once. A quit taken here (the
// window was closed meanwhile) is kept for the message loop, which ends on it
// once the running handler has returned.
void Form1::YieldToPendingEvents() {
  MSG message{};
  while (!quitStatus_ && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      quitStatus_ = static_cast<int>(message.wParam);
    } else {
      Dispatch(message);
    }
  }
}

void Form1::ShowErrorMessage(const std::string& text) {
  MessageBoxW(window_, win32::ToWide(text).c_str(), win32::ToWide(kApplicationTitle).c_str(),
              kErrorMessageStyle);
}

// The user waits, the readers do not: a reader's question during the run is
// answered at once, while clicks, keys and closes from the title bar stay queued
// for the sequence to drop after the run.
long Form1::WaitForProcessEnd(ProcessEndSignal processEnd) {
  waitingFor_ = processEnd;
  const long waited = win32::accessibility::WaitAnsweringSentMessages(processEnd);
  waitingFor_ = nullptr;
  return waited;
}

void Form1::EndProgram(int status) { ExitProcess(static_cast<UINT>(status)); }

}  // namespace orvantis
