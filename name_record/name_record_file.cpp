#include "name_record_file.h"

#include <cstdint>

#include "code_page.h"
#include "name_record_key.h"

namespace orvantis {

const std::u16string NameRecordKey = kConfiguredNameRecordKey;

std::u16string ScrambleText(const std::u16string& text, const std::u16string& key,
                            CodePage codePage) {
  std::u16string result = text;
  if (text.empty()) return result;
  if (key.empty()) throw EmptyKeyError();
  std::size_t keyPosition = 0;  // counted from 1; 0 means "start again at the end"
  for (std::size_t index = 0; index < text.size(); ++index) {
    keyPosition = keyPosition <= 1 ? key.size() : keyPosition - 1;
    const unsigned keyCode = ToAnsiCode(key[keyPosition - 1], codePage);
    const unsigned textCode = ToAnsiCode(text[index], codePage);
    result[index] = FromAnsiCode(static_cast<unsigned char>(keyCode ^ textCode), codePage);
  }
  return result;
}

std::vector<unsigned char> EncodeNameRecord(const std::u16string& text, const std::u16string& key,
                                            CodePage codePage) {
  if (text.size() > static_cast<std::size_t>(INT16_MAX)) throw TextTooLongError(text.size());
  const std::u16string scrambled = ScrambleText(text, key, codePage);
  const auto count = static_cast<std::uint16_t>(text.size());
  std::vector<unsigned char> bytes;
  bytes.reserve(2 + scrambled.size());
  bytes.push_back(static_cast<unsigned char>(count & 0xFF));
  bytes.push_back(static_cast<unsigned char>(count >> 8));
  for (char16_t character : scrambled) bytes.push_back(ToAnsiCode(character, codePage));
  return bytes;
}

NameRecordError TextTooLongError(std::size_t length) {
  return NameRecordError(kOverflowErrorNumber, "Overflow: the name has " + std::to_string(length) +
                                                   " characters; a record holds at most 32767");
}

NameRecordError EmptyKeyError() {
  return NameRecordError(kInvalidArgumentErrorNumber,
                         "Invalid argument: the name record key is empty");
}

void WriteNameRecord(const std::u16string& text, const std::u16string& key,
                     const NativePath& path) {
  WriteBytesAtStart(EncodeNameRecord(text, key), path);
}

}  // namespace orvantis
