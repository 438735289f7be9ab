// The presence check against what only Windows has: file attributes, patterns
// and names outside the ANSI code page.
#include <gtest/gtest.h>
#include <windows.h>

#include "presence_check.h"
#include "test_support.h"

namespace orvantis {
namespace {

using testing::TempFolder;
using testing::WriteBytes;

struct AttributeCase {
  const char* name;
  DWORD attributes;
  bool expected;
};

void PrintTo(const AttributeCase& attribute, std::ostream* out) { *out << attribute.name; }

class FileAttributesTable : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(FileAttributesTable, OnlyNormalFilesCount) {
  TempFolder folder;
  const auto path = folder / "orvantis.run";
  WriteBytes(path, {'M', 'Z'});
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), GetParam().attributes));
  EXPECT_EQ(FileExists(path), GetParam().expected);
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);  // so that it can be removed
}

INSTANTIATE_TEST_SUITE_P(
    Win32, FileAttributesTable,
    ::testing::Values(
        AttributeCase{"Normal", FILE_ATTRIBUTE_NORMAL, true},
        AttributeCase{"ReadOnly", FILE_ATTRIBUTE_READONLY, true},
        AttributeCase{"Archive", FILE_ATTRIBUTE_ARCHIVE, true},
        AttributeCase{"ReadOnlyArchive", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, true},
        AttributeCase{"Hidden", FILE_ATTRIBUTE_HIDDEN, false},
        AttributeCase{"System", FILE_ATTRIBUTE_SYSTEM, false},
        AttributeCase{"HiddenReadOnly", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY, false}),
    [](const ::testing::TestParamInfo<AttributeCase>& attribute) {
      return std::string(attribute.param.name);
    });

TEST(FileExistsWin32, PatternsNeverFindAnotherFile) {
  TempFolder folder;
  WriteBytes(folder / "orvantis.run", {'M', 'Z'});
  EXPECT_TRUE(FileExists(folder / "orvantis.run"));
  EXPECT_FALSE(FileExists(folder / "orvantis.ru?"));
  EXPECT_FALSE(FileExists(folder / "*.run"));
  EXPECT_FALSE(FileExists(folder / "*"));
}

TEST(FileExistsWin32, FindsAFileInAFolderTheAnsiCodePageCannotName) {
  TempFolder folder;
  const auto program = folder / L"J\u00fcrgen \u65e5\u672c" / "orvantis.run";
  std::filesystem::create_directory(program.parent_path());
  WriteBytes(program, {'M', 'Z'});
  EXPECT_TRUE(FileExists(program));
  EXPECT_FALSE(FileExists(program.parent_path() / "orvantis.dat"));
}

TEST(FileExistsWin32, MalformedPathsAreAbsent) {
  EXPECT_FALSE(FileExists(L"Q:\\no such drive\\orvantis.run"));
  EXPECT_FALSE(FileExists(L"C:\\bad<name>|\\orvantis.run"));
  EXPECT_FALSE(FileExists(L"\\\\no-such-server\\share\\orvantis.run"));
}

}  // namespace
}  // namespace orvantis
