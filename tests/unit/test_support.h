#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace orvantis::testing {

// A fresh folder that is removed with everything in it at the end of the test.
class TempFolder {
 public:
  explicit TempFolder(const std::string& name = "orvantis-test") {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            (name + "-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  // A program that a test started may still be ending, with a file open or one
  // more entry to make, so the removal is tried again for a while.
  ~TempFolder() {
    for (int attempt = 0; attempt < 50; ++attempt) {
      std::error_code ignored;
      std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
      std::filesystem::remove_all(path_, ignored);
      if (!std::filesystem::exists(path_, ignored)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Sets an environment variable, which the programs a test starts inherit, for the
// length of the test. The value is a path in the platform's own form, so that a
// folder the ANSI code page cannot hold still reaches the child intact.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::filesystem::path& value)
      : name_(name, name + std::char_traits<char>::length(name)) {
#ifdef _WIN32
    SetEnvironmentVariableW(name_.c_str(), value.c_str());
#else
    ::setenv(name_.c_str(), value.c_str(), 1);
#endif
  }
  ~ScopedVariable() {
#ifdef _WIN32
    SetEnvironmentVariableW(name_.c_str(), nullptr);
#else
    ::unsetenv(name_.c_str());
#endif
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::filesystem::path::string_type name_;
};

// Makes `path` the current directory for the length of a test.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::filesystem::path& path)
      : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~CurrentDirectory() { std::filesystem::current_path(saved_); }
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  std::filesystem::path saved_;
};

// Asks `condition` until it holds or `limit` has passed; says whether it held. For
// what a program started by the test leaves behind after the launcher has stopped
// waiting for it.
template <typename Condition>
bool WaitUntil(Condition condition,
               std::chrono::steady_clock::duration limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<unsigned char> ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace orvantis::testing
