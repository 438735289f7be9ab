// The stand-in main program on Linux: reports how it was started, then either
// ends after a while (for tests) or shows a small window until it is closed.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "app_folder.h"
#include "name_record_file.h"
#include "standin_core.h"

namespace {

using namespace orvantis::standin;

int ExitStatus() {
  const char* status = std::getenv(kExitStatusVariable);
  return status ? std::atoi(status) : 0;
}

// The descriptors that the launcher let through to us, as " 0 1 2".
std::string OpenDescriptors() {
  std::string list;
  DIR* folder = ::opendir("/proc/self/fd");
  if (!folder) return " unknown";
  while (const dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == ::dirfd(folder)) continue;
    list += ' ';
    list += entry->d_name;
  }
  ::closedir(folder);
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string descriptors = OpenDescriptors();  // before we open any of our own
  const std::filesystem::path dataPath = (orvantis::AppFolder() / kNameRecordFileName).native();
  const std::vector<unsigned char> record = ReadFileBytes(dataPath);
  // Before the report: a test that waits for a write after the report waits for the
  // launcher's, not for this one.
  const std::string recordLeft = ChangeRecordFile(dataPath, record);

  if (const char* logPath = std::getenv(kLogVariable)) {
    std::ofstream log(logPath, std::ios::app | std::ios::binary);
    log << "descriptors:" << descriptors << '\n'
        << FormatReport({argv + 1, argv + argc}, argv[0], std::filesystem::current_path(), record,
                        recordLeft);
  }
  if (const char* exitAfter = std::getenv(kExitAfterVariable)) {
    ::usleep(static_cast<useconds_t>(std::atol(exitAfter)) * 1000);
    return ExitStatus();
  }

  const auto name = DecodeNameRecord(record, orvantis::NameRecordKey);
  const std::string text =
      name ? "Demo mode for " + ToUtf8(*name) : "No name record in " + dataPath.string();
  Fl_Window window(420, 40, 320, 120, "Orvantis - demo mode");
  Fl_Box message(10, 10, 300, 60);
  message.copy_label(text.c_str());
  message.labelsize(16);
  Fl_Button close(230, 80, 80, 30, "Close");
  close.callback([](Fl_Widget* button, void*) { button->window()->hide(); });
  window.end();
  window.show();
  Fl::run();
  return ExitStatus();
}
