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

// The record file's bytes as the stand-in leaves them, changed as a main program
// may change its record while it runs: the record itself all zero (a record of no
// name), the bytes after it as they were. Bytes that hold no whole record stay as
// they are. The launcher writes the record again once the main program has ended;
// a stand-in that left the record alone would hide a missing second write.
std::vector<unsigned char> ChangedRecord(const std::vector<unsigned char>& bytes);

// Writes ChangedRecord(bytes) over the record file at `path` in place (same length,
// nothing truncated). What is left, for the report: the bytes in hex, or
// "unchanged (...)" with the reason.
std::string ChangeRecordFile(const std::filesystem::path& path,
                             const std::vector<unsigned char>& bytes);

std::string ToHex(const std::vector<unsigned char>& bytes);
std::string ToUtf8(const std::u16string& text);

// The report appended to the log file: one "key: value" line each, then a blank line.
//   arguments: the arguments after the program's own name, each in [brackets]
//   program: the program's own name as it was given
//   cwd: the current directory
//   record: the bytes of the record file, in hex, as the stand-in found them
//   record left: what ChangeRecordFile left in their place
std::string FormatReport(const std::vector<std::string>& arguments, const std::string& program,
                         const std::filesystem::path& currentDirectory,
                         const std::vector<unsigned char>& record, const std::string& recordLeft);

}  // namespace orvantis::standin
