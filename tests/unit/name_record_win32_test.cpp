// The record writer and the code page against what only Windows has.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <utility>
#include <vector>

#include "code_page.h"
#include "import_slot_win32.h"
#include "name_record_file.h"
#include "test_support.h"

namespace orvantis {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// The system code pages the record may meet: Western and Cyrillic single-byte,
// Japanese double-byte, and UTF-8, which Windows 10 and 11 offer as the system's.
struct CodePageCase {
  const char* name;
  CodePage codePage;
  // Characters beyond ASCII and their single bytes; '?' where there is none.
  std::vector<std::pair<char16_t, unsigned char>> characters;
};

void PrintTo(const CodePageCase& page, std::ostream* out) { *out << page.name; }

// Windows refuses flags and default characters for UTF-8 (ERROR_INVALID_FLAGS,
// ERROR_INVALID_PARAMETER); Wine lets them pass. The table's conversions run
// against Windows' rules, passed on to Wine's conversion when they hold.
class WindowsConversionRules {
 private:
  using Conversion = int(WINAPI*)(UINT, DWORD, LPCWCH, int, LPSTR, int, LPCCH, LPBOOL);

  static void* Prepare() {
    systemConversion_ = reinterpret_cast<Conversion>(ImportedWideCharToMultiByte);
    return reinterpret_cast<void*>(&Convert);
  }
  static int WINAPI Convert(UINT codePage, DWORD flags, LPCWCH text, int length, LPSTR bytes,
                            int size, LPCCH defaultCharacter, LPBOOL usedDefault) {
    if ((codePage == CP_UTF8 || codePage == 54936) &&
        (flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) != 0) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    if ((codePage == CP_UTF8 || codePage == CP_UTF7) && (defaultCharacter || usedDefault)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    return systemConversion_(codePage, flags, text, length, bytes, size, defaultCharacter,
                             usedDefault);
  }

  static inline Conversion systemConversion_ = nullptr;
  testing::ScopedImportReplacement replacement_{ImportedWideCharToMultiByte, Prepare()};
};

class CodePageTable : public ::testing::TestWithParam<CodePageCase> {
 protected:
  WindowsConversionRules rules_;
};

TEST_P(CodePageTable, TheDemoRecordIsTheSameBytes) {
  EXPECT_THAT(EncodeNameRecord(DemoName, NameRecordKey, GetParam().codePage),
              ElementsAre(0x03, 0x00, 0x28, 0x24, 0x3D));
}

TEST_P(CodePageTable, EveryCharacterBelow0x80IsItsOwnByte) {
  for (char16_t character = 0; character < 0x80; ++character) {
    EXPECT_EQ(ToAnsiCode(character, GetParam().codePage), character) << int{character};
    EXPECT_EQ(FromAnsiCode(static_cast<unsigned char>(character), GetParam().codePage), character);
  }
}

TEST_P(CodePageTable, EveryByteSurvivesTheTripThroughACharacter) {
  for (int code = 0; code < 256; ++code) {
    const auto byte = static_cast<unsigned char>(code);
    EXPECT_EQ(ToAnsiCode(FromAnsiCode(byte, GetParam().codePage), GetParam().codePage), byte)
        << code;
  }
}

TEST_P(CodePageTable, CharactersBeyondAsciiGetTheirByteOrAQuestionMarkWithoutBestFit) {
  for (const auto& [character, byte] : GetParam().characters) {
    EXPECT_EQ(ToAnsiCode(character, GetParam().codePage), byte) << int{character};
  }
  // Every other character too: '?', or a byte that stands for no other character
  // (it reads back as this one, or as no character at all).
  for (unsigned code = 0x80; code <= 0xFFFF; ++code) {
    const auto character = static_cast<char16_t>(code);
    if (character >= 0xF700 && character <= 0xF7FF) continue;  // stands for a lone byte
    const unsigned char byte = ToAnsiCode(character, GetParam().codePage);
    if (byte == '?') continue;
    ASSERT_THAT(FromAnsiCode(byte, GetParam().codePage),
                ::testing::AnyOf(character, static_cast<char16_t>(0xF700 + byte)))
        << code;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Win32, CodePageTable,
    ::testing::Values(
        // A best fit would turn U+0101 and U+0141 into "a" and "L".
        CodePageCase{"Windows1252",
                     1252,
                     {{u'\u20AC', 0x80},
                      {u'\u00E9', 0xE9},
                      {u'\u0101', '?'},
                      {u'\u0141', '?'},
                      {u'\u65E5', '?'}}},
        CodePageCase{"Windows1251",
                     1251,
                     {{u'\u0416', 0xC6}, {u'\u044F', 0xFF}, {u'\u00E9', '?'}, {u'\u65E5', '?'}}},
        // Half-width katakana have single bytes; kanji take two, which is no byte.
        CodePageCase{"ShiftJis932", 932, {{u'\uFF71', 0xB1}, {u'\u65E5', '?'}, {u'\u00E9', '?'}}},
        CodePageCase{"Utf8", CP_UTF8, {{u'\u00E9', '?'}, {u'\u20AC', '?'}, {u'\u65E5', '?'}}}),
    [](const ::testing::TestParamInfo<CodePageCase>& page) {
      return std::string(page.param.name);
    });

TEST(CodePageWin32, AgreesWithTheSystemForEveryByteItHasACharacterFor) {
  for (int code = 0; code < 256; ++code) {
    const char byte = static_cast<char>(code);
    wchar_t expected = 0;
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &byte, 1, &expected, 1) != 1) continue;
    EXPECT_EQ(FromAnsiCode(static_cast<unsigned char>(code)), static_cast<char16_t>(expected))
        << code;
  }
}

class WriteNameRecordWin32 : public ::testing::Test {
 protected:
  void TearDown() override { SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL); }

  TempFolder folder_;
  std::filesystem::path path_ = folder_ / "orvantis.dat";
};

TEST_F(WriteNameRecordWin32, AReadOnlyFileIsAnAccessDeniedErrorAndStaysAsItWas) {
  WriteBytes(path_, {1, 2, 3, 4, 5, 6});
  ASSERT_TRUE(SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_READONLY));
  const HANDLE probe = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    // CTest runs this case once more as an ordinary user, where it must pass.
    GTEST_SKIP() << "this system lets anyone write a read-only file (Wine run by root)";
  }
  try {
    WriteNameRecord(DemoName, NameRecordKey, path_);
    FAIL() << "a read-only file was written";
  } catch (const NameRecordError& error) {
    EXPECT_EQ(error.number(), ERROR_ACCESS_DENIED);
    EXPECT_THAT(error.description(), HasSubstr("orvantis.dat"));
  }
  EXPECT_THAT(ReadBytes(path_), ElementsAre(1, 2, 3, 4, 5, 6));
}

TEST_F(WriteNameRecordWin32, AFileHeldOpenWithoutWriteSharingIsAnErrorAndStaysAsItWas) {
  // The main program may still hold its record file when the second write comes.
  WriteBytes(path_, {1, 2, 3, 4, 5, 6});
  const HANDLE held = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  try {
    WriteNameRecord(DemoName, NameRecordKey, path_);
    ADD_FAILURE() << "a file held without write sharing was written";
  } catch (const NameRecordError& error) {
    EXPECT_EQ(error.number(), ERROR_SHARING_VIOLATION);
  }
  CloseHandle(held);
  EXPECT_THAT(ReadBytes(path_), ElementsAre(1, 2, 3, 4, 5, 6));
}

TEST_F(WriteNameRecordWin32, ADirectoryAtThePathIsAnAccessDeniedError) {
  std::filesystem::create_directory(path_);
  try {
    WriteNameRecord(DemoName, NameRecordKey, path_);
    FAIL() << "no error for a directory";
  } catch (const NameRecordError& error) {
    EXPECT_EQ(error.number(), ERROR_ACCESS_DENIED);
  }
}

TEST_F(WriteNameRecordWin32, AHiddenFileIsWrittenInPlaceAndKeepsItsAttributes) {
  // Opening must not recreate the file: that fails on hidden files and truncates.
  WriteBytes(path_, {9, 9, 9, 9, 9, 0xAA});
  ASSERT_TRUE(SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_HIDDEN));
  WriteNameRecord(DemoName, NameRecordKey, path_);
  EXPECT_THAT(ReadBytes(path_), ElementsAre(0x03, 0x00, 0x28, 0x24, 0x3D, 0xAA));
  EXPECT_TRUE(GetFileAttributesW(path_.c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(WriteNameRecordWin32, ErrorsNameTheFileInUtf8WhateverTheCodePage) {
  const auto path = folder_ / L"J\u00fcrgen \u65e5\u672c" / "orvantis.dat";
  try {
    WriteNameRecord(DemoName, NameRecordKey, path);
    FAIL() << "no error for a missing folder";
  } catch (const NameRecordError& error) {
    EXPECT_EQ(error.number(), ERROR_PATH_NOT_FOUND);
    EXPECT_THAT(error.description(), HasSubstr("J\xC3\xBCrgen \xE6\x97\xA5\xE6\x9C\xAC"));
  }
}

TEST_F(WriteNameRecordWin32, WritesIntoAFolderTheAnsiCodePageCannotName) {
  const auto path = folder_ / L"J\u00fcrgen \u65e5\u672c" / "orvantis.dat";
  std::filesystem::create_directory(path.parent_path());
  WriteNameRecord(DemoName, NameRecordKey, path);
  EXPECT_THAT(ReadBytes(path), ElementsAre(0x03, 0x00, 0x28, 0x24, 0x3D));
}

TEST_F(WriteNameRecordWin32, TheFileIsClosedWhenTheCallReturns) {
  WriteNameRecord(DemoName, NameRecordKey, path_);
  // No sharing at all: this fails while any handle to the file is still open.
  const HANDLE exclusive = CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(exclusive, INVALID_HANDLE_VALUE) << GetLastError();
  if (exclusive != INVALID_HANDLE_VALUE) CloseHandle(exclusive);
}

}  // namespace
}  // namespace orvantis
