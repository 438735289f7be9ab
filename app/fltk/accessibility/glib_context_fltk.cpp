#include "glib_context_fltk.h"

#include <FL/Fl.H>

namespace orvantis::atk {
namespace {

// Marks the context as being served for as long as it lives.
class ServingNow {
 public:
  explicit ServingNow(bool& serving) : serving_(serving) { serving_ = true; }
  ~ServingNow() { serving_ = false; }
  ServingNow(const ServingNow&) = delete;
  ServingNow& operator=(const ServingNow&) = delete;

 private:
  bool& serving_;
};

int FltkConditions(gushort events) {
  int conditions = 0;
  if (events & (G_IO_IN | G_IO_HUP | G_IO_ERR)) conditions |= FL_READ;
  if (events & G_IO_OUT) conditions |= FL_WRITE;
  if (events & G_IO_PRI) conditions |= FL_EXCEPT;
  return conditions;
}

}  // namespace

GlibContextInFltk::GlibContextInFltk(const Functions& functions)
    : functions_(functions), context_(functions.g_main_context_default()) {
  // Only the owner may dispatch; this thread stays the owner for the program's life.
  (void)functions_.g_main_context_acquire(context_);
  ServeAndWatch();
}

GlibContextInFltk::~GlibContextInFltk() {
  for (const auto& [descriptor, conditions] : watched_) Fl::remove_fd(descriptor, conditions);
  Fl::remove_timeout(OnTimeLimit, this);
}

int GlibContextInFltk::Prepare(int& priority, int& timeout) {
  priority = 0;
  (void)functions_.g_main_context_prepare(context_, &priority);
  int count = 0;
  for (;;) {
    count = functions_.g_main_context_query(context_, priority, &timeout, fds_.data(),
                                            static_cast<int>(fds_.size()));
    if (count <= static_cast<int>(fds_.size())) break;
    fds_.resize(static_cast<size_t>(count));
  }
  polled_.resize(static_cast<size_t>(count));
  for (size_t i = 0; i < polled_.size(); ++i) {
    polled_[i] = pollfd{fds_[i].fd, static_cast<short>(fds_[i].events), 0};
  }
  return count;
}

void GlibContextInFltk::DispatchReady(int priority, int count) {
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
    fds_[i].revents = static_cast<gushort>(polled_[i].revents);
  }
  if (functions_.g_main_context_check(context_, priority, fds_.data(), count)) {
    functions_.g_main_context_dispatch(context_);
  }
}

void GlibContextInFltk::ServeAndWatch() {
  // A source's dispatch never re-enters FLTK's loop, but FLTK's check may run
  // inside a handler that GLib called: serve once only.
  if (serving_) return;
  const ServingNow serving(serving_);
  int priority = 0;
  int timeout = 0;
  int count = Prepare(priority, timeout);
  // Nothing waits here: the descriptors are only looked at.
  if (::poll(polled_.data(), polled_.size(), 0) < 0) {
    for (auto& descriptor : polled_) descriptor.revents = 0;
  }
  DispatchReady(priority, count);

  count = Prepare(priority, timeout);
  std::vector<std::pair<int, int>> wanted;
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
    if (const int conditions = FltkConditions(fds_[i].events)) {
      wanted.emplace_back(fds_[i].fd, conditions);
    }
  }
  if (wanted != watched_) {
    for (const auto& [descriptor, conditions] : watched_) Fl::remove_fd(descriptor, conditions);
    for (const auto& [descriptor, conditions] : wanted) {
      Fl::add_fd(descriptor, conditions, OnActivity, this);
    }
    watched_ = std::move(wanted);
  }
  Fl::remove_timeout(OnTimeLimit, this);
  if (timeout >= 0) Fl::add_timeout(timeout / 1000.0, OnTimeLimit, this);
}

// FLTK's wait returns, and its next round runs the check that serves the context.
void GlibContextInFltk::OnActivity(int, void*) {}
void GlibContextInFltk::OnTimeLimit(void*) {}

}  // namespace orvantis::atk
