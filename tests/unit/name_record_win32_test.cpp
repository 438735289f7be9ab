// The record writer and the code page against what only Windows has.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include "code_page.h"
#include "name_record_file.h"
#include "test_support.h"

namespace orvantis {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

TEST(CodePageWin32, FollowsTheSystemsAnsiCodePageWithoutBestFit) {
  if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 1252";
  EXPECT_EQ(ToAnsiCode(u'\u20AC'), 0x80);  // the euro sign
  EXPECT_EQ(ToAnsiCode(u'\u00E9'), 0xE9);
  EXPECT_EQ(FromAnsiCode(0x80), u'\u20AC');
  // A best fit would turn these into "a" and "L"; they have no byte of their own.
  EXPECT_EQ(ToAnsiCode(u'\u0101'), '?');
  EXPECT_EQ(ToAnsiCode(u'\u0141'), '?');
  EXPECT_EQ(ToAnsiCode(u'\u65E5'), '?');
}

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
