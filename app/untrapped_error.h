#pragma once

// Errors that nothing traps: reported with their number and description, then the
// program ends.

#include <string>

#include "start_window_view.h"

namespace orvantis {

// The error report for an error the sequence does not trap: number and description.
std::string FormatRunTimeError(long number, const std::string& description);

// Call only inside a catch block. Reports the exception being handled as an
// untrapped error (the report on standard error and in a message box) and ends
// the program with status 1.
void ReportUntrappedError(StartWindowView& view) noexcept;

// Runs a window event handler so that no exception leaves it: an exception must
// not pass through the window system's own code on its way out.
template <typename Handler>
void RunEventHandler(StartWindowView& view, Handler&& handler) noexcept {
  try {
    handler();
  } catch (...) {
    ReportUntrappedError(view);
  }
}

}  // namespace orvantis
