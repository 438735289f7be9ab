#pragma once

// A control that screen readers speak as soon as it appears or changes: a live
// region, in the words of UI Automation, which Narrator and NVDA read.

#include <windows.h>
// After windows.h, which it needs.
#include <oleacc.h>

#include <optional>
#include <string>

namespace orvantis::win32::accessibility {

// Marks one control as an assertive live region (a reader interrupts what it says
// to speak it) for as long as the object lives, and tells readers when it changes.
// Needs COM entered on the thread for its whole life.
class AssertiveLiveRegion {
 public:
  AssertiveLiveRegion() = default;
  ~AssertiveLiveRegion() { Clear(); }
  AssertiveLiveRegion(const AssertiveLiveRegion&) = delete;
  AssertiveLiveRegion& operator=(const AssertiveLiveRegion&) = delete;

  // Gives `control` the live setting "assertive" through the system's annotation
  // service. Returns what failed, with the system's number, or nothing. A system
  // that keeps no such settings (Wine) is no failure: the control is then only
  // announced.
  std::optional<std::string> Mark(HWND control);
  // Takes the setting off again; due before the control is destroyed, since the
  // system keeps it beside the window's handle.
  void Clear();
  // Tells every reader that listens for window events that the region has changed,
  // for instance that it has just been shown: the reader then reads and speaks it.
  void Announce() const;

 private:
  HWND control_ = nullptr;
  // Held while the setting is in place, so that Clear needs no new object.
  IAccPropServices* annotations_ = nullptr;
};

}  // namespace orvantis::win32::accessibility
