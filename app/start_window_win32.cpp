#include "start_window_win32.h"

#include <objbase.h>
#include <ocidl.h>
#include <olectl.h>

#include <cstdio>
#include <cstring>

#include "resource_ids.h"
#include "win32_text.h"

namespace orvantis {
namespace {

constexpr wchar_t kClassName[] = L"Form1";
constexpr int kClientWidth = 400;
constexpr int kClientHeight = 383;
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

// The two controls in pixels, at 15 twips to the pixel.
constexpr RECT kCommand1Rect = {236, 228, 236 + 73, 228 + 45};
constexpr RECT kLblCloseRect = {232, 28, 232 + 145, 28 + 25};

// A bold "MS Sans Serif" of `hundredthsOfPoints`, for this screen's resolution.
HFONT CreateBoldFont(int hundredthsOfPoints) {
  HDC screen = GetDC(nullptr);
  const int pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return CreateFontW(-MulDiv(hundredthsOfPoints, pixelsPerInch, 7200), 0, 0, 0, FW_BOLD, FALSE,
                     FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
}

HWND CreateControl(const wchar_t* className, const std::string& caption, DWORD style,
                   const RECT& rect, HWND parent, int id, HINSTANCE instance, HFONT font) {
  HWND control =
      CreateWindowExW(0, className, win32::ToWide(caption).c_str(), WS_CHILD | WS_VISIBLE | style,
                      rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  if (control) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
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

  RECT frame = {0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&frame, kStyle, FALSE, kExtendedStyle);
  createFailure_.reset();
  const HWND window =
      CreateWindowExW(kExtendedStyle, kClassName, win32::ToWide(kWindowTitle).c_str(), kStyle,
                      CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                      frame.bottom - frame.top, nullptr, nullptr, instance, this);
  if (window) return std::nullopt;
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
    case WM_DESTROY:
      OnDestroy();
      return 0;
    default:
      return DefWindowProcW(window_, message, wParam, lParam);
  }
}

// The load event: the controls exist, the window is not shown yet.
std::optional<std::string> Form1::OnCreate() {
  buttonFont_ = CreateBoldFont(975);
  labelFont_ = CreateBoldFont(1200);
  // Creation order is tab order: Start first, then the label.
  Command1 = CreateControl(L"BUTTON", kStartCaption, WS_TABSTOP | BS_DEFPUSHBUTTON, kCommand1Rect,
                           window_, kCommand1Id, instance_, buttonFont_);
  if (!Command1) return "the Start button: " + win32::SystemMessage(GetLastError());
  LblClose = CreateControl(L"STATIC", kCloseWarning, SS_LEFT | SS_NOPREFIX, kLblCloseRect, window_,
                           kLblCloseId, instance_, labelFont_);
  if (!LblClose) return "the warning label: " + win32::SystemMessage(GetLastError());
  if (auto failure = LoadPicture()) return "the picture: " + *failure;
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
  HGDIOBJ previous = SelectObject(pictureContext, picture_);
  // Unscaled, from the client area's top-left corner; the window clips the rest.
  BitBlt(context, 0, 0, pictureSize_.cx, pictureSize_.cy, pictureContext, 0, 0, SRCCOPY);
  SelectObject(pictureContext, previous);
  DeleteDC(pictureContext);
  EndPaint(window_, &paint);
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
