#include "start_window_win32.h"

#include <objbase.h>
#include <ocidl.h>
#include <olectl.h>

#include <cstdio>
#include <cstring>

#include "resource_ids.h"
#include "win32_text.h"
#include "window_layout.h"

namespace orvantis {
namespace {

constexpr wchar_t kClassName[] = L"Form1";
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr int kCommand1Id = 101;
constexpr int kLblCloseId = 102;
constexpr UINT kNeverPostedMessage = WM_APP + 0x3FFF;
// Fixed single border: a caption with the close box, no minimise or maximise,
// not resizable.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExtendedStyle = WS_EX_CONTROLPARENT;
constexpr UINT kErrorMessageStyle = MB_OK | MB_ICONERROR;
static_assert(kErrorMessageStyle == 16);

// The DPI functions of Windows 10, looked up when the program starts rather than
// imported, so that the exe still loads on Windows 7 and 8.1.
struct DpiFunctions {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  GetDpiForWindowFunction getDpiForWindow = nullptr;
  AdjustWindowRectExForDpiFunction adjustWindowRectExForDpi = nullptr;
};

template <typename Function>
Function LookUp(HMODULE module, const char* name) {
  // Through a pointer to a function of no arguments, the type GetProcAddress's
  // result stands for, to say that the cast is meant.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

const DpiFunctions& Dpi() {
  static const DpiFunctions functions = [] {
    DpiFunctions found;
    if (const HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
      found.getDpiForWindow =
          LookUp<DpiFunctions::GetDpiForWindowFunction>(user32, "GetDpiForWindow");
      found.adjustWindowRectExForDpi = LookUp<DpiFunctions::AdjustWindowRectExForDpiFunction>(
          user32, "AdjustWindowRectExForDpi");
    }
    return found;
  }();
  return functions;
}

// The system's resolution: every window's before Windows 8.1, and the one a window
// starts with on the main monitor.
int SystemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : kDesignDpi;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi;
}

int WindowDpi(HWND window) {
  const UINT dpi = Dpi().getDpiForWindow ? Dpi().getDpiForWindow(window) : 0;
  return dpi ? static_cast<int>(dpi) : SystemDpi();
}

// The outer size of a window whose client area is `width` x `height` at `dpi`.
SIZE FrameSize(int width, int height, int dpi) {
  RECT frame = {0, 0, width, height};
  if (Dpi().adjustWindowRectExForDpi) {
    Dpi().adjustWindowRectExForDpi(&frame, kStyle, FALSE, kExtendedStyle, static_cast<UINT>(dpi));
  } else {
    AdjustWindowRectEx(&frame, kStyle, FALSE, kExtendedStyle);
  }
  return {frame.right - frame.left, frame.bottom - frame.top};
}

// A bold "MS Sans Serif" whose characters are `pixels` high.
HFONT CreateBoldFont(int pixels) {
  return CreateFontW(-pixels, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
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

void Place(HWND control, const LayoutRect& rect) {
  SetWindowPos(control, nullptr, rect.left, rect.top, rect.width, rect.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string DescribeResult(HRESULT result) {
  char number[16];
  (void)std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(result));
  return win32::SystemMessage(static_cast<DWORD>(result)) + " (" + number + ")";
}

}  // namespace

Form1::Form1(const NativePath& appFolder, LauncherServices& services,
             std::span<const unsigned char> picture)
    : pictureJpeg_(picture), sequence_(appFolder, *this, services) {}

Form1::~Form1() {
  if (window_) DestroyWindow(window_);
  if (scaledPicture_) DeleteObject(scaledPicture_);
  if (picture_) DeleteObject(picture_);
  if (buttonFont_) DeleteObject(buttonFont_);
  if (labelFont_) DeleteObject(labelFont_);
}

std::optional<std::string> Form1::Create(HINSTANCE instance) {
  instance_ = instance;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProc;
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
  // The class stays registered for the life of the process; a second window of it
  // finds it there.
  if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return "the window class could not be registered: " + win32::SystemMessage(GetLastError());
  }

  // Sized for the system's resolution, the main monitor's; the load event lays the
  // window out for the resolution of the monitor it really is on.
  const StartWindowLayout systemLayout = LayoutForDpi(SystemDpi());
  const SIZE frame =
      FrameSize(systemLayout.clientWidth, systemLayout.clientHeight, systemLayout.dpi);
  createFailure_.reset();
  const HWND window = CreateWindowExW(
      kExtendedStyle, kClassName, win32::ToWide(kWindowTitle).c_str(), kStyle, CW_USEDEFAULT,
      CW_USEDEFAULT, frame.cx, frame.cy, nullptr, nullptr, instance, this);
  if (window) {
    if (layout_.dpi != systemLayout.dpi) {
      const SIZE fitted = FrameSize(layout_.clientWidth, layout_.clientHeight, layout_.dpi);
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
    if (GetMessageW(&message, nullptr, 0, 0) > 0) {
      Dispatch(message);
    } else {
      quitStatus_ = static_cast<int>(message.wParam);
    }
  }
  return *quitStatus_;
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
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_SETFOCUS:
      OnSetFocus();
      return 0;
    case WM_CTLCOLORSTATIC:
      return OnCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case DM_GETDEFID:
      return MAKELRESULT(kCommand1Id, DC_HASDEFID);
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
  layout_ = LayoutForDpi(WindowDpi(window_));
  buttonFont_ = CreateBoldFont(layout_.buttonFontHeight);
  labelFont_ = CreateBoldFont(layout_.labelFontHeight);
  // Creation order is tab order: Start first, then the label.
  Command1 = CreateControl(L"BUTTON", kStartCaption, WS_TABSTOP | BS_DEFPUSHBUTTON,
                           layout_.command1, window_, kCommand1Id, instance_, buttonFont_);
  if (!Command1) return "the Start button: " + win32::SystemMessage(GetLastError());
  LblClose = CreateControl(L"STATIC", kCloseWarning, SS_LEFT | SS_NOPREFIX, layout_.lblClose,
                           window_, kLblCloseId, instance_, labelFont_);
  if (!LblClose) return "the warning label: " + win32::SystemMessage(GetLastError());
  if (auto failure = LoadPicture()) return "the picture: " + *failure;
  ScalePicture();
  sequence_.OnLoad();
  return std::nullopt;
}

void Form1::OnCommand(int id, int notification) {
  if (id == kCommand1Id && notification == BN_CLICKED && IsWindowEnabled(Command1)) {
    sequence_.OnStartClicked();
  }
}

void Form1::OnPaint() {
  PAINTSTRUCT paint;
  HDC context = BeginPaint(window_, &paint);
  HDC pictureContext = CreateCompatibleDC(context);
  HBITMAP shown = scaledPicture_ ? scaledPicture_ : picture_;
  HGDIOBJ previous = SelectObject(pictureContext, shown);
  // From the client area's top-left corner; the window clips the rest.
  BitBlt(context, layout_.picture.left, layout_.picture.top, layout_.picture.width,
         layout_.picture.height, pictureContext, 0, 0, SRCCOPY);
  SelectObject(pictureContext, previous);
  DeleteDC(pictureContext);
  EndPaint(window_, &paint);
}

// The window moved to a monitor of another resolution, or that monitor's scale
// changed: everything is laid out again for the new resolution, in the frame the
// system suggests.
void Form1::OnDpiChanged(int dpi, const RECT* suggested) {
  layout_ = LayoutForDpi(dpi);
  HFONT buttonFont = CreateBoldFont(layout_.buttonFontHeight);
  HFONT labelFont = CreateBoldFont(layout_.labelFontHeight);
  SendMessageW(Command1, WM_SETFONT, reinterpret_cast<WPARAM>(buttonFont), FALSE);
  SendMessageW(LblClose, WM_SETFONT, reinterpret_cast<WPARAM>(labelFont), FALSE);
  if (buttonFont_) DeleteObject(buttonFont_);
  if (labelFont_) DeleteObject(labelFont_);
  buttonFont_ = buttonFont;
  labelFont_ = labelFont;
  Place(Command1, layout_.command1);
  Place(LblClose, layout_.lblClose);
  ScalePicture();
  if (suggested) {
    SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                 suggested->right - suggested->left, suggested->bottom - suggested->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  } else {  // a message with no suggestion: the frame that fits, where it is
    const SIZE frame = FrameSize(layout_.clientWidth, layout_.clientHeight, layout_.dpi);
    SetWindowPos(window_, nullptr, 0, 0, frame.cx, frame.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// The picture at the layout's size, made once per resolution: at 96 dpi the
// decoded bitmap itself, pixel for pixel; otherwise scaled with the halftone
// filter, which averages the pixels it shrinks and blends those it grows, where
// the default mode would drop or repeat whole pixels.
void Form1::ScalePicture() {
  if (scaledPicture_) DeleteObject(scaledPicture_);
  scaledPicture_ = nullptr;
  if (!picture_ ||
      (layout_.picture.width == pictureSize_.cx && layout_.picture.height == pictureSize_.cy)) {
    return;
  }
  HDC screen = GetDC(nullptr);
  HDC source = CreateCompatibleDC(screen);
  HDC target = CreateCompatibleDC(screen);
  scaledPicture_ = CreateCompatibleBitmap(screen, layout_.picture.width, layout_.picture.height);
  if (scaledPicture_) {
    HGDIOBJ previousSource = SelectObject(source, picture_);
    HGDIOBJ previousTarget = SelectObject(target, scaledPicture_);
    SetStretchBltMode(target, HALFTONE);
    SetBrushOrgEx(target, 0, 0, nullptr);  // as HALFTONE requires
    StretchBlt(target, 0, 0, layout_.picture.width, layout_.picture.height, source, 0, 0,
               pictureSize_.cx, pictureSize_.cy, SRCCOPY);
    SelectObject(target, previousTarget);
    SelectObject(source, previousSource);
  }
  DeleteDC(target);
  DeleteDC(source);
  ReleaseDC(nullptr, screen);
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
  SetTextColor(context, kRed);
  SetBkColor(context, kWhite);
  return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
}

// Closing the window ends the program. A window whose creation failed never ran:
// its end posts no quit, which would close at once the box that reports why.
void Form1::OnDestroy() {
  sequence_.OnWindowClosed();
  if (created_) PostQuitMessage(0);
}

// The picture: the embedded JPEG, decoded by OLE's picture loader.
std::optional<std::string> Form1::LoadPicture() {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, pictureJpeg_.size());
  if (!memory) return win32::SystemMessage(GetLastError());
  std::memcpy(GlobalLock(memory), pictureJpeg_.data(), pictureJpeg_.size());
  GlobalUnlock(memory);
  IStream* stream = nullptr;
  if (const HRESULT made = CreateStreamOnHGlobal(memory, TRUE, &stream); FAILED(made)) {
    GlobalFree(memory);
    return DescribeResult(made);
  }
  IPicture* picture = nullptr;
  const HRESULT loaded = OleLoadPicture(stream, static_cast<LONG>(pictureJpeg_.size()), FALSE,
                                        IID_IPicture, reinterpret_cast<void**>(&picture));
  stream->Release();
  if (FAILED(loaded)) return DescribeResult(loaded);
  OLE_HANDLE handle = 0;
  if (SUCCEEDED(picture->get_Handle(&handle))) {
    // A copy of our own, so that the picture object can go now.
    picture_ =
        static_cast<HBITMAP>(CopyImage(reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(handle)),
                                       IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  }
  picture->Release();
  BITMAP bitmap{};
  if (!picture_ || !GetObjectW(picture_, sizeof bitmap, &bitmap)) {
    return "no bitmap came out of the decoded picture";
  }
  pictureSize_ = {bitmap.bmWidth, bitmap.bmHeight};
  return std::nullopt;
}

void Form1::EnableStart() {
  EnableWindow(Command1, TRUE);
  // Disabling took the focus away; Start gets it back when the window is active.
  if (GetActiveWindow() == window_ && !GetFocus()) SetFocus(Command1);
}

void Form1::DisableStart() { EnableWindow(Command1, FALSE); }
void Form1::ShowCloseWarning() { ShowWindow(LblClose, SW_SHOWNA); }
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

void Form1::EndProgram(int status) { ExitProcess(static_cast<UINT>(status)); }

}  // namespace orvantis
