#include "standin_core.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "code_page.h"
#include "name_record_file.h"

namespace orvantis::standin {

std::vector<unsigned char> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::optional<std::u16string> DecodeNameRecord(const std::vector<unsigned char>& bytes,
                                               const std::u16string& key) {
  if (bytes.size() < 2) return std::nullopt;
  const auto count = static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
  if (count < 0 || bytes.size() < 2 + static_cast<std::size_t>(count)) return std::nullopt;
  std::u16string scrambled;
  for (int index = 0; index < count; ++index) {
    scrambled.push_back(FromAnsiCode(bytes[2 + static_cast<std::size_t>(index)]));
  }
  return ScrambleText(scrambled, key);  // the scrambler is its own inverse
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
                         const std::vector<unsigned char>& record) {
  std::string report = "arguments:";
  for (const std::string& argument : arguments) report += " [" + argument + "]";
  report += "\nprogram: " + program;
  report += "\ncwd: " + currentDirectory.string();
  report += "\nrecord: " + ToHex(record) + "\n\n";
  return report;
}

}  // namespace orvantis::standin
