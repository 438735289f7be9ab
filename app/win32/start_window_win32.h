#pragma once

#include <windows.h>

#include <optional>
#include <span>
#include <string>

#include "font_pair_win32.h"
#include "form_colours_win32.h"
#include "launcher_services.h"
#include "live_region_win32.h"
#include "picture_win32.h"
#include "start_sequence.h"
#include "start_window_view.h"
#include "window_layout.h"

namespace orvantis {

// The start window on Win32: a window class of its own whose procedure only
// dispatches, one small handler per message. The object is the window's state,
// found through GWLP_USERDATA; it forwards the load and click events to the start
// sequence and carries out what the sequence asks.
class Form1 final : public StartWindowView {
 public:
  // `picture` is the JPEG the window shows; it must outlive the window's creation.
  // `highContrastOn` says whether the window is drawn in the system's colours.
  Form1(const NativePath& appFolder, LauncherServices& services,
        std::span<const unsigned char> picture,
        win32::HighContrastQuery highContrastOn = win32::SystemHighContrastOn);
  ~Form1() override;
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;

  // Registers the class and creates the window with its controls, not yet shown.
  // Returns what failed, with the system's description, or nothing.
  std::optional<std::string> Create(HINSTANCE instance);
  void Show(int showCommand);
  // The message loop; returns the exit status when the window has been closed, or
  // 1 when the queue could not be read, which it reports.
  int RunMessageLoop();
  // The window, once Create has made it; null before and after.
  HWND Handle() const { return window_; }

  void EnableStart() override;
  void DisableStart() override;
  void ShowCloseWarning() override;
  void HideCloseWarning() override;
  void RepaintNow() override;
  void YieldToPendingEvents() override;
  void ShowErrorMessage(const std::string& text) override;
  long WaitForProcessEnd(ProcessEndSignal processEnd) override;
  void EndProgram(int status) override;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  // Returns what failed, or nothing.
  std::optional<std::string> OnCreate();
  void OnCommand(int id, int notification);
  void OnClose();
  LRESULT OnQueryEndSession(WPARAM wParam, LPARAM lParam);
  // `ending`: the session does end (TRUE) or goes on (FALSE).
  void OnEndSession(WPARAM ending, LPARAM lParam);
  void EndShutdownBlock();
  bool RunUnderWay() const;
  void OnPaint();
  void OnSetFocus();
  LRESULT OnCtlColorStatic(HDC context, HWND control);
  LRESULT OnEraseBackground(HDC context);
  void OnColoursChanged();
  void OnDestroy();
  LRESULT OnGetDpiScaledSize(int dpi, SIZE* frame);
  void OnDpiChanged(int dpi, const RECT* suggested);

  // One message through the dialog manager (Tab, Enter) or to its window.
  void Dispatch(MSG& message);
  int ReportMessageLoopFailure(unsigned long number);

  HINSTANCE instance_ = nullptr;
  HWND window_ = nullptr;
  HWND Command1 = nullptr;
  HWND LblClose = nullptr;
  win32::FontPair fonts_;
  win32::Picture picture_;
  win32::FormColours colours_;
  // Where everything is, at the window's resolution.
  StartWindowLayout layout_;
  std::span<const unsigned char> pictureJpeg_;
  std::optional<std::string> createFailure_;
  // The window ran: its end ends the program.
  bool created_ = false;
  // The quit that a yield took from the queue, for the message loop to end on.
  std::optional<int> quitStatus_;
  // A close that came while the run was under way, for when the sequence is over.
  bool closeDeferred_ = false;
  // The main program's end, while the window waits for it; null at other times.
  HANDLE waitingFor_ = nullptr;
  // The reason given to the system for holding the session's end, until the run ends.
  bool shutdownBlocked_ = false;
  // LblClose, for screen readers.
  win32::accessibility::AssertiveLiveRegion warningLiveRegion_;
  StartSequence sequence_;
};

}  // namespace orvantis
