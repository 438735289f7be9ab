// Watches a program's window from outside, through the X server named by DISPLAY;
// nothing in the program is hooked.
//
//   bench_x11_observer paint <title> <settle-ms> -- <program> [arguments]
//     Starts the program and times how long it takes until a top-level window
//     with <title> is mapped and until the launcher's picture shows in it, by
//     reading sample pixels of the picture back from the server. Waits
//     <settle-ms>, ends the program and reads its peak resident size from the
//     kernel. Prints "map_ms paint_ms maxrss_kib".
//
//   bench_x11_observer wait-cost <title> <x> <y> -- <program> [arguments]
//     Starts the program, waits for its first paint, clicks at <x>,<y> in its
//     window with xdotool and follows the main program that this starts until it
//     has ended. Prints the program's CPU time (from /proc/<pid>/schedstat) for the
//     whole click to idle, and for the main program's run alone, in milliseconds:
//     "sequence_cpu_ms wait_cpu_ms main_program_ms".
#include <FL/Fl_JPEG_Image.H>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "embedded_assets.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kTimeout = 15s;
constexpr int kShift = 4;  // pixels the picture may lie off its place, either way

double MillisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Sample {
  int x, y;
  int red, green, blue;
};

// Points of the picture whose colour cannot be mistaken for an empty window (white,
// black, FLTK's grey) and that lie away from the launcher's button and label.
std::vector<Sample> PictureSamples() {
  Fl_JPEG_Image picture("background.jpg", orvantis::assets::kBackgroundJpeg);
  if (picture.fail() || picture.d() < 3) throw std::runtime_error("cannot decode the picture");
  const auto* pixels = reinterpret_cast<const unsigned char*>(picture.data()[0]);
  const int lineSize = picture.ld() ? picture.ld() : picture.w() * picture.d();
  const auto outsideControls = [](int x, int y) {
    const bool onButton = x >= 226 && x < 319 && y >= 218 && y < 283;
    const bool onLabel = x >= 222 && x < 387 && y >= 18 && y < 63;
    return !onButton && !onLabel && x >= kShift && y >= kShift && x < 400 - kShift &&
           y < 383 - kShift;
  };
  const auto distinct = [](int r, int g, int b) {
    const auto near = [&](int v) {
      return std::abs(r - v) + std::abs(g - v) + std::abs(b - v) < 90;
    };
    return !near(255) && !near(0) && !near(192);
  };
  std::vector<Sample> samples;
  // Spread over the picture so that a partly drawn window does not count.
  for (int gy = 1; gy <= 3; ++gy) {
    for (int gx = 1; gx <= 3; ++gx) {
      for (int step = 0; step < 60; ++step) {
        const int x = gx * picture.w() / 4 + step * 3 % 37 - 18;
        const int y = gy * picture.h() / 4 + step * 7 % 41 - 20;
        if (!outsideControls(x, y)) continue;
        const unsigned char* pixel = pixels + y * lineSize + x * picture.d();
        if (!distinct(pixel[0], pixel[1], pixel[2])) continue;
        samples.push_back({x, y, pixel[0], pixel[1], pixel[2]});
        break;
      }
    }
  }
  if (samples.size() < 4) throw std::runtime_error("the picture has too few distinct points");
  return samples;
}

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }  // a window may go at any time

class Observer {
 public:
  Observer() : display_(XOpenDisplay(nullptr)), samples_(PictureSamples()) {
    if (!display_) throw std::runtime_error("cannot open the X display");
    XSetErrorHandler(IgnoreXErrors);
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, DefaultRootWindow(display_), &attributes);
    visual_ = attributes.visual;
  }
  ~Observer() { XCloseDisplay(display_); }
  Observer(const Observer&) = delete;
  Observer& operator=(const Observer&) = delete;

  // Waits for a top-level window with `title` to be mapped.
  Window WaitForMap(const std::string& title, Clock::time_point deadline) {
    while (Clock::now() < deadline) {
      while (XPending(display_)) {
        XEvent event{};
        XNextEvent(display_, &event);
        if (event.type == MapNotify && HasTitle(event.xmap.window, title)) {
          return event.xmap.window;
        }
      }
      std::this_thread::sleep_for(100us);
    }
    throw std::runtime_error("no window \"" + title + "\" was mapped in time");
  }

  // Waits until every sample point of the picture shows in `window`.
  void WaitForPicture(Window window, Clock::time_point deadline) {
    while (Clock::now() < deadline) {
      if (PictureShows(window)) return;
      std::this_thread::sleep_for(200us);
    }
    ReportMismatches(window);
    throw std::runtime_error("the picture did not show in time");
  }

 private:
  bool HasTitle(Window window, const std::string& title) {
    char* name = nullptr;
    if (!XFetchName(display_, window, &name) || !name) return false;
    const bool same = title == name;
    XFree(name);
    return same;
  }

  // The toolkit may place the picture a few pixels off the window's corner; it
  // counts as shown when every sample matches at one common shift.
  bool PictureShows(Window window) {
    std::vector<XImage*> areas;
    for (const Sample& sample : samples_) {
      XImage* area = XGetImage(display_, window, sample.x - kShift, sample.y - kShift,
                               2 * kShift + 1, 2 * kShift + 1, AllPlanes, ZPixmap);
      if (!area) break;
      areas.push_back(area);
    }
    bool shown = false;
    if (areas.size() == samples_.size()) {
      for (int dy = 0; dy <= 2 * kShift && !shown; ++dy) {
        for (int dx = 0; dx <= 2 * kShift && !shown; ++dx) {
          shown = true;
          for (std::size_t i = 0; i < samples_.size() && shown; ++i) {
            shown = Matches(XGetPixel(areas[i], dx, dy), samples_[i]);
          }
        }
      }
    }
    for (XImage* area : areas) XDestroyImage(area);
    return shown;
  }

  bool Matches(unsigned long pixel, const Sample& sample) const {
    return Near(Channel(pixel, visual_->red_mask), sample.red) &&
           Near(Channel(pixel, visual_->green_mask), sample.green) &&
           Near(Channel(pixel, visual_->blue_mask), sample.blue);
  }

  void ReportMismatches(Window window) {
    for (const Sample& sample : samples_) {
      XImage* image = XGetImage(display_, window, sample.x, sample.y, 1, 1, AllPlanes, ZPixmap);
      if (!image) continue;
      const unsigned long pixel = XGetPixel(image, 0, 0);
      XDestroyImage(image);
      std::fprintf(stderr, "at %d,%d the picture has %d,%d,%d, the window %d,%d,%d\n", sample.x,
                   sample.y, sample.red, sample.green, sample.blue,
                   Channel(pixel, visual_->red_mask), Channel(pixel, visual_->green_mask),
                   Channel(pixel, visual_->blue_mask));
    }
  }

  static int Channel(unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long maximum = mask >> shift;
    return static_cast<int>(((pixel & mask) >> shift) * 255 / maximum);
  }
  static bool Near(int a, int b) { return std::abs(a - b) <= 6; }

  Display* display_;
  Visual* visual_ = nullptr;
  std::vector<Sample> samples_;
};

pid_t Spawn(const std::vector<std::string>& command) {
  std::vector<char*> arguments;
  for (const std::string& argument : command)
    arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  pid_t child = 0;
  if (int error = posix_spawnp(&child, arguments[0], nullptr, nullptr, arguments.data(), environ)) {
    throw std::runtime_error("cannot start " + command[0] + ": " + std::strerror(error));
  }
  return child;
}

// Ends the program and returns its peak resident size in KiB.
long KillAndReap(pid_t child) {
  ::kill(child, SIGKILL);
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) throw std::runtime_error("wait4 failed");
  }
  return usage.ru_maxrss;
}

// Kills the program if a measurement throws.
class Child {
 public:
  explicit Child(const std::vector<std::string>& command) : pid_(Spawn(command)) {}
  ~Child() {
    if (pid_ > 0) KillAndReap(pid_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const { return pid_; }
  long End() {
    const long peak = KillAndReap(pid_);
    pid_ = 0;
    return peak;
  }

 private:
  pid_t pid_;
};

// Time all threads of the process have spent on a CPU, in ns, from the
// scheduler's accounting.
long long CpuNanoseconds(pid_t pid) {
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  long long total = 0;
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::ifstream file(task.path() / "schedstat");
    long long onCpu = 0;
    if (!(file >> onCpu)) throw std::runtime_error("cannot read " + task.path().string());
    total += onCpu;
  }
  return total;
}

std::vector<std::string> Children(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<std::string> children;
  std::string child;
  while (file >> child) children.push_back(child);
  return children;
}

int Paint(const std::string& title, int settleMs, const std::vector<std::string>& command) {
  Observer observer;
  const Clock::time_point start = Clock::now();
  Child child(command);
  const Clock::time_point deadline = start + kTimeout;
  const Window window = observer.WaitForMap(title, deadline);
  const Clock::time_point mapped = Clock::now();
  observer.WaitForPicture(window, deadline);
  const Clock::time_point painted = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
  const long peakKiB = child.End();
  std::printf("%.3f %.3f %ld\n", MillisecondsBetween(start, mapped),
              MillisecondsBetween(start, painted), peakKiB);
  return 0;
}

int WaitCost(const std::string& title, int x, int y, const std::vector<std::string>& command) {
  Observer observer;
  Child child(command);
  const Clock::time_point deadline = Clock::now() + kTimeout;
  const Window window = observer.WaitForMap(title, deadline);
  observer.WaitForPicture(window, deadline);
  std::this_thread::sleep_for(300ms);  // let the start-up work die down
  if (!Children(child.pid()).empty()) throw std::runtime_error("a main program runs already");

  const long long beforeClick = CpuNanoseconds(child.pid());
  // No --sync: it makes xdotool wait until the pointer has left where it was, and
  // a pointer already resting on the target (the previous run leaves it there, and
  // every run's window maps at the same place) never leaves it; xdotool then waits
  // about 15 s before it clicks. Without it the move and the press are two XTest
  // requests on xdotool's one connection, which the server handles in order, so
  // the press still lands at x,y.
  const pid_t clicker = Spawn({"xdotool", "mousemove", "--window", std::to_string(window),
                               std::to_string(x), std::to_string(y), "click", "1"});
  // Watch for the main program while xdotool is still on its way out.
  Clock::time_point limit = Clock::now() + 5s;
  while (Children(child.pid()).empty()) {
    if (Clock::now() > limit) throw std::runtime_error("the click started no main program");
    std::this_thread::sleep_for(1ms);
  }
  const long long mainStarted = CpuNanoseconds(child.pid());
  const Clock::time_point mainStartTime = Clock::now();
  // xdotool gets a limit of its own: it might hang on a server that stops answering.
  int status = 0;
  const Clock::time_point clickerLimit = Clock::now() + 10s;
  while (::waitpid(clicker, &status, WNOHANG) == 0) {
    if (Clock::now() > clickerLimit) {
      ::kill(clicker, SIGKILL);
      ::waitpid(clicker, &status, 0);
      throw std::runtime_error("xdotool did not finish its click within 10 s");
    }
    std::this_thread::sleep_for(1ms);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("xdotool failed");
  limit = Clock::now() + 60s;
  while (!Children(child.pid()).empty()) {
    if (Clock::now() > limit) throw std::runtime_error("the main program did not end");
    std::this_thread::sleep_for(1ms);
  }
  const long long mainEnded = CpuNanoseconds(child.pid());
  const Clock::time_point mainEndTime = Clock::now();
  std::this_thread::sleep_for(500ms);  // the second write and the repaint to idle
  const long long idle = CpuNanoseconds(child.pid());
  child.End();
  std::printf("%.3f %.3f %.1f\n", static_cast<double>(idle - beforeClick) / 1e6,
              static_cast<double>(mainEnded - mainStarted) / 1e6,
              MillisecondsBetween(mainStartTime, mainEndTime));
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: bench_x11_observer paint <title> <settle-ms> -- <program> [arguments]\n"
               "       bench_x11_observer wait-cost <title> <x> <y> -- <program> [arguments]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  std::size_t separator = 0;
  while (separator < arguments.size() && arguments[separator] != "--") ++separator;
  if (separator + 1 >= arguments.size()) return Usage();
  const std::vector<std::string> command(arguments.begin() + static_cast<long>(separator) + 1,
                                         arguments.end());
  try {
    if (arguments[0] == "paint" && separator == 3) {
      return Paint(arguments[1], std::atoi(arguments[2].c_str()), command);
    }
    if (arguments[0] == "wait-cost" && separator == 4) {
      return WaitCost(arguments[1], std::atoi(arguments[2].c_str()),
                      std::atoi(arguments[3].c_str()), command);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_x11_observer: %s\n", error.what());
    return 1;
  }
  return Usage();
}
