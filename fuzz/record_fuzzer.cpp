// libFuzzer target: the scrambler, the encoder and the writer against the model.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "record_check.h"

namespace {

// A file that no longer has a name, reached through its descriptor, so that
// nothing is left behind however the run ends.
const std::filesystem::path& ScratchFile() {
  static const std::filesystem::path path = [] {
    std::string name = (std::filesystem::temp_directory_path() / "orvantis-fuzz-XXXXXX").string();
    const int descriptor = ::mkstemp(name.data());
    if (descriptor < 0) {
      std::perror("mkstemp");
      std::abort();
    }
    ::unlink(name.c_str());
    return std::filesystem::path("/proc/self/fd") / std::to_string(descriptor);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string mismatch =
      orvantis::fuzz::CheckRecordInput(orvantis::fuzz::DecodeInput(data, size), ScratchFile());
  if (!mismatch.empty()) {
    std::fprintf(stderr, "record mismatch: %s\n", mismatch.c_str());
    std::abort();
  }
  return 0;
}
