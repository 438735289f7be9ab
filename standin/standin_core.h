#pragma once

// What the stand-in main program does apart from its window, shared by its
// platform front ends.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvantis::standin {

// The record file that the launcher writes beside the main program.
inline constexpr char kNameRecordFileName[] = "orvantis.dat";

// Environment variables that make the stand-in headless for tests.
inline constexpr char kLogVariable[] = "ORVANTIS_STANDIN_LOG";  // append a report here
inline constexpr char kExitAfterVariable[] = "ORVANTIS_STANDIN_EXIT_AFTER_MS";  // no window
inline constexpr char kExitStatusVariable[] = "ORVANTIS_STANDIN_EXIT_STATUS";

std::vector<unsigned char> ReadFileBytes(const std::filesystem::path& path);

// The name held by a record, decoded with the key; nothing when the bytes are not
// a whole record.
std::optional<std::u16string> DecodeNameRecord(const std::vector<unsigned char>& bytes,
                                               const std::u16string& key);

std::string ToHex(const std::vector<unsigned char>& bytes);
std::string ToUtf8(const std::u16string& text);

// The report appended to the log file: one "key: value" line each, then a blank line.
//   arguments: the arguments after the program's own name, each in [brackets]
//   program: the program's own name as it was given
//   cwd: the current directory
//   record: the bytes of the record file, in hex
std::string FormatReport(const std::vector<std::string>& arguments, const std::string& program,
                         const std::filesystem::path& currentDirectory,
                         const std::vector<unsigned char>& record);

}  // namespace orvantis::standin
