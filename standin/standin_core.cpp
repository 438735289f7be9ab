#include "standin_core.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "code_page.h"
#include "name_record_file.h"

namespace orvantis::standin {

std::vector<unsigned char> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

namespace {

// The number of characters of the record at the start of `bytes` (a little-endian
// 16-bit count, then that many bytes), or nothing when they hold no whole record.
std::optional<std::size_t> RecordCharacters(const std::vector<unsigned char>& bytes) {
  if (bytes.size() < 2) return std::nullopt;
  const auto count = static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
  if (count < 0 || bytes.size() < 2 + static_cast<std::size_t>(count)) return std::nullopt;
  return static_cast<std::size_t>(count);
}

}  // namespace

std::optional<std::u16string> DecodeNameRecord(const std::vector<unsigned char>& bytes,
                                               const std::u16string& key) {
  const std::optional<std::size_t> count = RecordCharacters(bytes);
  if (!count) return std::nullopt;
  std::u16string scrambled;
  for (std::size_t index = 0; index < *count; ++index) {
    scrambled.push_back(FromAnsiCode(bytes[2 + index]));
  }
  return ScrambleText(scrambled, key);  // the scrambler is its own inverse
}

std::vector<unsigned char> ChangedRecord(const std::vector<unsigned char>& bytes) {
  std::vector<unsigned char> changed = bytes;
  if (const std::optional<std::size_t> count = RecordCharacters(bytes)) {
    std::fill_n(changed.begin(), 2 + *count, 0);
  }
  return changed;
}

std::string ChangeRecordFile(const std::filesystem::path& path,
                             const std::vector<unsigned char>& bytes) {
  const std::vector<unsigned char> changed = ChangedRecord(bytes);
  if (changed == bytes) return "unchanged (no whole record with a name)";
  errno = 0;
  // in | out opens the existing file without truncating it.
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  if (file) {
    file.write(reinterpret_cast<const char*>(changed.data()),
               static_cast<std::streamsize>(changed.size()));
    file.flush();
  }
  if (!file) {
    const int number = errno;
    return "unchanged (error " + std::to_string(number) + ": " + std::strerror(number) + ")";
  }
  return ToHex(changed);
}

std::string ToHex(const std::vector<unsigned char>& bytes) {
  std::string hex;
  char digits[4];
  for (unsigned char byte : bytes) {
    std::snprintf(digits, sizeof digits, "%s%02X", hex.empty() ? "" : " ", byte);
    hex += digits;
  }
  return hex;
}

std::string ToUtf8(const std::u16string& text) {
  std::string result;
  for (std::size_t index = 0; index < text.size(); ++index) {
    char32_t code = text[index];
    if (code >= 0xD800 && code < 0xDC00 && index + 1 < text.size()) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[++index] - 0xDC00);
    }
    if (code < 0x80) {
      result += static_cast<char>(code);
    } else if (code < 0x800) {
      result += static_cast<char>(0xC0 | (code >> 6));
      result += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      result += static_cast<char>(0xE0 | (code >> 12));
      result += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      result += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      result += static_cast<char>(0xF0 | (code >> 18));
      result += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      result += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      result += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return result;
}

std::string FormatReport(const std::vector<std::string>& arguments, const std::string& program,
                         const std::filesystem::path& currentDirectory,
                         const std::vector<unsigned char>& record, const std::string& recordLeft) {
  std::string report = "arguments:";
  for (const std::string& argument : arguments) report += " [" + argument + "]";
  report += "\nprogram: " + program;
  report += "\ncwd: " + currentDirectory.string();
  report += "\nrecord: " + ToHex(record);
  report += "\nrecord left: " + recordLeft + "\n\n";
  return report;
}

}  // namespace orvantis::standin
