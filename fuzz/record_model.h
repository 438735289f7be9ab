#pragma once

// A second, deliberately plain description of the name record, written from the
// file format rather than from the writer's code: Windows-1252 as a full table,
// the key walked backwards by index arithmetic, the count as two bytes. The fuzz
// target and the robustness tests hold the real writer against it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvantis::model {

// Windows-1252, 0x80..0x9F; the rest of the bytes are their own Unicode code
// points. The five bytes that the code page leaves undefined stand for the C1
// control of the same value.
inline constexpr std::array<char16_t, 32> kWindows1252High = {
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178'};

inline char16_t CharacterOf(std::uint8_t code) {
  return code >= 0x80 && code <= 0x9F ? kWindows1252High[code - 0x80u] : char16_t{code};
}

// The byte of `character`, or '?' when the code page has none.
inline std::uint8_t CodeOf(char16_t character) {
  if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) {
    return static_cast<std::uint8_t>(character);
  }
  for (unsigned high = 0; high < kWindows1252High.size(); ++high) {
    if (kWindows1252High[high] == character) return static_cast<std::uint8_t>(0x80 + high);
  }
  return '?';
}

enum class Outcome { kWritten, kTooLong, kEmptyKey };

// Character i (from 0) of the text meets key character L - (i mod L), counted from 1.
inline std::uint8_t ScrambledCode(const std::u16string& text, const std::u16string& key,
                                  std::size_t index) {
  const std::size_t keyIndex = key.size() - 1 - index % key.size();
  return static_cast<std::uint8_t>(CodeOf(key[keyIndex]) ^ CodeOf(text[index]));
}

inline Outcome RecordOutcome(const std::u16string& text, const std::u16string& key) {
  if (text.size() > 32767) return Outcome::kTooLong;
  if (!text.empty() && key.empty()) return Outcome::kEmptyKey;
  return Outcome::kWritten;
}

// The record's bytes, or nothing when the writer must refuse the text or key.
inline std::optional<std::vector<std::uint8_t>> Record(const std::u16string& text,
                                                       const std::u16string& key) {
  if (RecordOutcome(text, key) != Outcome::kWritten) return std::nullopt;
  std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(text.size() % 256),
                                     static_cast<std::uint8_t>(text.size() / 256)};
  for (std::size_t index = 0; index < text.size(); ++index) {
    bytes.push_back(ScrambledCode(text, key, index));
  }
  return bytes;
}

// What the file holds after a successful write over `before`.
inline std::vector<std::uint8_t> FileAfterWrite(const std::vector<std::uint8_t>& before,
                                                const std::vector<std::uint8_t>& record) {
  std::vector<std::uint8_t> after = record;
  if (before.size() > record.size()) {
    after.insert(after.end(), before.begin() + static_cast<std::ptrdiff_t>(record.size()),
                 before.end());
  }
  return after;
}

}  // namespace orvantis::model
