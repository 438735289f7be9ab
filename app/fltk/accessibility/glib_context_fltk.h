#pragma once

// GLib's default main context, where the AT-SPI bridge reads and answers the
// screen readers' calls, served from FLTK's event loop (which runs during the wait
// for the main program too).

#include <poll.h>

#include <utility>
#include <vector>

#include "atk_functions.h"

namespace orvantis::atk {

class GlibContextInFltk {
 public:
  // Takes the default context for this thread and watches its descriptors from
  // FLTK's loop. `functions` must outlive it.
  explicit GlibContextInFltk(const Functions& functions);
  ~GlibContextInFltk();
  GlibContextInFltk(const GlibContextInFltk&) = delete;
  GlibContextInFltk& operator=(const GlibContextInFltk&) = delete;

  // Runs what is ready, then hands FLTK the descriptors and the time limit GLib
  // asks for next. Call it each time FLTK is about to wait (Fl::add_check):
  // FLTK then wakes when GLib has work, and sleeps when it has none.
  void ServeAndWatch();

 private:
  // prepare and query: the descriptors and the time limit (ms, -1 for none) in
  // fds_, and the priority for check.
  int Prepare(int& priority, int& timeout);
  // check, and dispatch what is ready, for the descriptors polled into polled_.
  void DispatchReady(int priority, int count);
  static void OnActivity(int descriptor, void* self);
  static void OnTimeLimit(void* self);

  const Functions& functions_;
  GMainContext* context_;
  std::vector<GPollFD> fds_;
  std::vector<pollfd> polled_;
  // What FLTK watches for us: each descriptor and its FL_READ/FL_WRITE/FL_EXCEPT.
  std::vector<std::pair<int, int>> watched_;
  bool serving_ = false;
};

}  // namespace orvantis::atk
