#include <windows.h>

#include <string>
#include <utility>

#include "long_path.h"
#include "name_record_file.h"
#include "win32_text.h"

namespace orvantis {
namespace {

NameRecordError SystemError(DWORD number, const char* what, const NativePath& path) {
  return NameRecordError(static_cast<long>(number), win32::SystemMessage(number) + ": cannot " +
                                                        what + " \"" + path.ToUtf8() + "\"");
}

// Closes the file on every way out.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  HANDLE get() const { return handle_; }
  // Closes now and reports whether that worked.
  bool Close() { return CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != FALSE; }

 private:
  HANDLE handle_;
};

}  // namespace

const long kOverflowErrorNumber = ERROR_ARITHMETIC_OVERFLOW;
const long kInvalidArgumentErrorNumber = ERROR_INVALID_PARAMETER;

void WriteBytesAtStart(const std::vector<unsigned char>& bytes, const NativePath& path) {
  // OPEN_ALWAYS creates a missing file and never truncates one; the position
  // starts at the first byte. The handle is not inheritable.
  FileHandle file(CreateFileW(win32::PathForFileFunctions(path.native()).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) throw SystemError(GetLastError(), "open", path);
  std::size_t written = 0;
  while (written < bytes.size()) {
    DWORD count = 0;
    if (!WriteFile(file.get(), bytes.data() + written, static_cast<DWORD>(bytes.size() - written),
                   &count, nullptr)) {
      throw SystemError(GetLastError(), "write", path);
    }
    if (count == 0) throw SystemError(ERROR_WRITE_FAULT, "write", path);
    written += count;
  }
  if (!file.Close()) throw SystemError(GetLastError(), "close", path);
}

}  // namespace orvantis
