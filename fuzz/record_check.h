#pragma once

// One fuzz input, turned into a text, a key and the file's earlier contents, and
// the comparison of the scrambler and the record writer with the model. Shared by
// the libFuzzer target and the robustness tests, which replay the committed corpus.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "name_record_file.h"
#include "record_model.h"

namespace orvantis::fuzz {

struct RecordInput {
  std::u16string text;
  std::u16string key;
  std::vector<std::uint8_t> before;  // what the record file holds before the write
};

// Input layout, every field cut short where the input ends:
//   byte 0      key length K in characters
//   bytes 1, 2  text length T in characters: byte 1, plus 256 when byte 2 is odd
//               (up to 511); when byte 2 is 0x80, 32704 plus byte 1 instead, on
//               both sides of the longest text that a record can hold
//   byte 3      pattern length P in characters
//   2K bytes    the key, little-endian UTF-16 code units
//   2P bytes    the pattern, repeated to T characters (all 'A' when P is 0)
//   the rest    the record file's earlier contents
inline RecordInput DecodeInput(const std::uint8_t* data, std::size_t size) {
  std::size_t position = 0;
  const auto byte = [&]() -> unsigned { return position < size ? data[position++] : 0u; };
  const auto units = [&](unsigned count) {
    std::u16string result;
    for (unsigned index = 0; index < count && position + 1 < size; ++index, position += 2) {
      result.push_back(static_cast<char16_t>(data[position] | data[position + 1] << 8));
    }
    return result;
  };
  const unsigned keyLength = byte();
  const unsigned textLow = byte();
  const unsigned textHigh = byte();
  const unsigned textLength =
      textHigh == 0x80u ? 32704u + textLow : textLow + 256u * (textHigh & 1u);
  const unsigned patternLength = byte();
  RecordInput input;
  input.key = units(keyLength);
  std::u16string pattern = units(patternLength);
  if (pattern.empty()) pattern.push_back(u'A');
  input.text.reserve(textLength);
  for (unsigned index = 0; index < textLength; ++index) {
    input.text.push_back(pattern[index % pattern.size()]);
  }
  if (position < size) input.before.assign(data + position, data + size);
  return input;
}

inline std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Empty when the scrambler, the encoder and the writer agree with the model for
// `input`, otherwise what differs. `scratch` is a file that the check may overwrite.
inline std::string CheckRecordInput(const RecordInput& input,
                                    const std::filesystem::path& scratch) {
  const std::u16string& text = input.text;
  const std::u16string& key = input.key;
  const bool emptyKeyFault = !text.empty() && key.empty();
  const std::string shape = " (text " + std::to_string(text.size()) + ", key " +
                            std::to_string(key.size()) + ", file " +
                            std::to_string(input.before.size()) + ")";

  // The scrambler: same length, each character the model's, and its own inverse on
  // the codes.
  try {
    const std::u16string scrambled = ScrambleText(text, key);
    if (emptyKeyFault) return "scrambling with an empty key raised nothing" + shape;
    if (scrambled.size() != text.size()) return "scrambled length differs" + shape;
    const std::u16string back = ScrambleText(scrambled, key);
    for (std::size_t index = 0; index < text.size(); ++index) {
      if (scrambled[index] != model::CharacterOf(model::ScrambledCode(text, key, index))) {
        return "scrambled character " + std::to_string(index) + " differs" + shape;
      }
      if (model::CodeOf(back[index]) != model::CodeOf(text[index])) {
        return "scrambling twice does not give character " + std::to_string(index) + " back" +
               shape;
      }
    }
  } catch (const NameRecordError& error) {
    if (!emptyKeyFault) return std::string("scrambling raised ") + error.what() + shape;
    if (error.number() != EmptyKeyError().number()) return "wrong error for an empty key" + shape;
  }

  // The encoder: the model's bytes, or the model's refusal with its own error.
  const auto expected = model::Record(text, key);
  try {
    const std::vector<unsigned char> bytes = EncodeNameRecord(text, key);
    if (!expected) return "encoding raised nothing" + shape;
    if (std::vector<std::uint8_t>(bytes.begin(), bytes.end()) != *expected) {
      return "encoded bytes differ" + shape;
    }
  } catch (const NameRecordError& error) {
    if (expected) return std::string("encoding raised ") + error.what() + shape;
    const long number = model::RecordOutcome(text, key) == model::Outcome::kTooLong
                            ? TextTooLongError(text.size()).number()
                            : EmptyKeyError().number();
    if (error.number() != number) return "encoding raised the wrong error" + shape;
  }

  // The writer: the record over the earlier contents, which it never shortens; on a
  // refusal the file is left exactly as it was.
  {
    std::ofstream file(scratch, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(input.before.data()),
               static_cast<std::streamsize>(input.before.size()));
    if (!file) return "cannot prepare " + scratch.string();
  }
  try {
    WriteNameRecord(text, key, scratch);
    if (!expected) return "writing raised nothing" + shape;
  } catch (const NameRecordError& error) {
    if (expected) return std::string("writing raised ") + error.what() + shape;
  }
  const std::vector<std::uint8_t> after = ReadAll(scratch);
  const std::vector<std::uint8_t> wanted =
      expected ? model::FileAfterWrite(input.before, *expected) : input.before;
  if (after != wanted) {
    return "file holds " + std::to_string(after.size()) + " bytes, not the " +
           std::to_string(wanted.size()) + " expected, or other bytes" + shape;
  }
  return {};
}

}  // namespace orvantis::fuzz
