#pragma once

// What the in-process benchmarks share: an app folder with a main program that ends
// at once, a view that does nothing, the bare spawn and wait that is the floor, and
// readings of the process's own resources.

#include <filesystem>
#include <string>

#include "start_window.h"

namespace orvantis::bench {

// A view with nothing behind it; an error that would end the program throws.
class NullView final : public StartWindowView {
 public:
  void EnableStart() override {}
  void DisableStart() override {}
  void ShowCloseWarning() override {}
  void HideCloseWarning() override {}
  void RepaintNow() override {}
  void YieldToPendingEvents() override {}
  void ShowErrorMessage(const std::string& text) override { lastMessage_ = text; }
  long WaitForProcessEnd(ProcessEndSignal processEnd) override {
    return BlockUntilSignalled(processEnd);
  }
  void EndProgram(int status) override;

  // The last message the sequence asked to show; empty when there was none.
  const std::string& lastMessage() const { return lastMessage_; }

 private:
  std::string lastMessage_;
};

// A fresh folder holding a copy of the program that ends at once as the main
// program; removed with everything in it at the end.
class AppFolderWithMainProgram {
 public:
  AppFolderWithMainProgram();
  ~AppFolderWithMainProgram();
  AppFolderWithMainProgram(const AppFolderWithMainProgram&) = delete;
  AppFolderWithMainProgram& operator=(const AppFolderWithMainProgram&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path mainProgram() const { return path_ / kMainProgramFileName; }

 private:
  std::filesystem::path path_;
};

// posix_spawn of `program` with the launcher's argument and a wait for its end,
// with nothing else around it. Throws when the program cannot be started or ends
// with a failure.
void BareSpawnAndWait(const std::filesystem::path& program);

// Throws unless a start sequence ran through without a message and left a record.
void CheckSequenceRanClean(const NullView& view, const std::filesystem::path& dataPath);

// Readings of this process from the kernel.
int OpenDescriptorCount();
long ResidentKiB();
int ChildProcessCount();  // running or not yet reaped

}  // namespace orvantis::bench
