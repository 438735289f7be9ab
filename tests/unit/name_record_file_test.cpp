#include "name_record_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "code_page.h"
#include "test_support.h"

namespace orvantis {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

using Bytes = std::vector<unsigned char>;

TEST(ScrambleText, ReadsTheKeyBackwardsFromItsLastCharacterAndWrapsAround) {
  // Character 1 pairs with key character L, 2 with L-1, ..., L with 1, L+1 with L.
  const std::u16string key = u"abc";
  const std::u16string text = u"AAAAA";
  const std::u16string expected = {u'A' ^ u'c', u'A' ^ u'b', u'A' ^ u'a', u'A' ^ u'c', u'A' ^ u'b'};
  EXPECT_EQ(ScrambleText(text, key), expected);
}

TEST(ScrambleText, GivesZeroWhereTextAndKeyAgreeAndUndoesItself) {
  const std::u16string key = NameRecordKey;
  const std::u16string reversedKey(key.rbegin(), key.rend());
  EXPECT_EQ(ScrambleText(reversedKey, key), std::u16string(key.size(), u'\0'));
  const std::u16string text = u"Jürgen \u20AC 2024 QAV";
  EXPECT_EQ(ScrambleText(ScrambleText(text, key), key), text);
}

TEST(ScrambleText, EmptyTextNeverReadsTheKey) { EXPECT_EQ(ScrambleText(u"", u""), u""); }

TEST(ScrambleText, EmptyKeyWithTextIsAnInvalidArgument) {
  EXPECT_THROW(ScrambleText(u"QAV", u""), NameRecordError);
}

TEST(CodePage, EveryByteSurvivesTheTripThroughACharacter) {
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(ToAnsiCode(FromAnsiCode(static_cast<unsigned char>(code))), code) << code;
  }
}

TEST(CodePage, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  EXPECT_EQ(ToAnsiCode(u'\u65E5'), '?');  // a CJK ideograph
  EXPECT_EQ(ToAnsiCode(u'\xD800'), '?');  // a lone surrogate
}

TEST(EncodeNameRecord, DemoNameWithTheDefaultKeyGivesTheKnownBytes) {
  ASSERT_EQ(NameRecordKey, u"orva-demokey") << "built with another ORVANTIS_NAME_RECORD_KEY";
  EXPECT_THAT(EncodeNameRecord(DemoName, NameRecordKey), ElementsAre(0x03, 0x00, 0x28, 0x24, 0x3D));
}

TEST(EncodeNameRecord, CountIsLittleEndianAndAllows32767ButNotMore) {
  const Bytes longest = EncodeNameRecord(std::u16string(32767, u'x'), u"k");
  ASSERT_EQ(longest.size(), 2u + 32767u);
  EXPECT_EQ(longest[0], 0xFF);
  EXPECT_EQ(longest[1], 0x7F);
  EXPECT_EQ(longest[2], 'x' ^ 'k');
  EXPECT_THROW(EncodeNameRecord(std::u16string(32768, u'x'), u"k"), NameRecordError);
}

TEST(EncodeNameRecord, HoldsEachCharacterAsItsCodePageByte) {
  // "é" is 0xE9 and "€" is 0x80 in the code page; "日" has no byte and becomes "?".
  const Bytes bytes = EncodeNameRecord(u"é€日", u"a");
  EXPECT_THAT(bytes, ElementsAre(3, 0, 0xE9 ^ 'a', 0x80 ^ 'a', '?' ^ 'a'));
}

class WriteNameRecordTest : public ::testing::Test {
 protected:
  TempFolder folder_;
  std::filesystem::path path_ = folder_ / "orvantis.dat";
};

TEST_F(WriteNameRecordTest, CreatesAMissingFileWithTheRecordAlone) {
  WriteNameRecord(DemoName, NameRecordKey, path_);
  EXPECT_THAT(ReadBytes(path_), ElementsAreArray(EncodeNameRecord(DemoName, NameRecordKey)));
}

TEST_F(WriteNameRecordTest, ReplacesOnlyTheRecordAndKeepsLaterBytes) {
  WriteBytes(path_, {9, 9, 9, 9, 9, 0xAA, 0xBB, 0xCC});
  WriteNameRecord(DemoName, NameRecordKey, path_);
  WriteNameRecord(DemoName, NameRecordKey, path_);  // a second write changes nothing
  EXPECT_THAT(ReadBytes(path_), ElementsAre(0x03, 0x00, 0x28, 0x24, 0x3D, 0xAA, 0xBB, 0xCC));
}

TEST_F(WriteNameRecordTest, EmptyTextWritesOnlyAZeroCountEvenWithAnEmptyKey) {
  WriteBytes(path_, {7, 7, 7});
  WriteNameRecord(u"", u"", path_);
  EXPECT_THAT(ReadBytes(path_), ElementsAre(0, 0, 7));
}

TEST_F(WriteNameRecordTest, TextLongerThanTheKeyReusesTheKeyFromItsEnd) {
  WriteNameRecord(u"QAVQAVQAVQAVQAV", NameRecordKey, path_);
  const Bytes bytes = ReadBytes(path_);
  ASSERT_EQ(bytes.size(), 17u);
  EXPECT_EQ(bytes[0], 15);
  for (std::size_t index = 0; index < 3; ++index) {
    // Characters 13..15 meet the key's last three characters again, as 1..3 did.
    EXPECT_EQ(bytes[2 + 12 + index] ^ u"QAVQAVQAVQAVQAV"[12 + index],
              bytes[2 + index] ^ u"QAVQAVQAVQAVQAV"[index]);
  }
}

TEST_F(WriteNameRecordTest, FaultsInTheTextOrKeyLeaveAnExistingFileUntouched) {
  WriteBytes(path_, {1, 2, 3, 4, 5, 6});
  EXPECT_THROW(WriteNameRecord(std::u16string(40000, u'x'), NameRecordKey, path_), NameRecordError);
  EXPECT_THROW(WriteNameRecord(DemoName, u"", path_), NameRecordError);
  EXPECT_THAT(ReadBytes(path_), ElementsAre(1, 2, 3, 4, 5, 6));
}

TEST_F(WriteNameRecordTest, ADirectoryAtThePathIsAnErrorWithNumberAndDescription) {
  std::filesystem::create_directory(path_);
  try {
    WriteNameRecord(DemoName, NameRecordKey, path_);
    FAIL() << "no error for a directory";
  } catch (const NameRecordError& error) {
    EXPECT_NE(error.number(), 0);
    EXPECT_THAT(error.description(), ::testing::HasSubstr("orvantis.dat"));
  }
}

TEST_F(WriteNameRecordTest, AFolderThatDoesNotExistIsAnError) {
  EXPECT_THROW(WriteNameRecord(DemoName, NameRecordKey, folder_ / "missing" / "orvantis.dat"),
               NameRecordError);
}

#ifndef _WIN32
// Root writes anywhere, so the write runs in a child that has become "nobody".
TEST_F(WriteNameRecordTest, NoWritePermissionIsAnErrorForAnUnprivilegedUser) {
  std::filesystem::permissions(
      folder_.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                          std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                          std::filesystem::perms::others_exec);
  WriteBytes(path_, {1, 2, 3, 4, 5});
  std::filesystem::permissions(path_, std::filesystem::perms::owner_read |
                                          std::filesystem::perms::group_read |
                                          std::filesystem::perms::others_read);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    try {
      WriteNameRecord(DemoName, NameRecordKey, path_);
    } catch (const NameRecordError& error) {
      _exit(error.number() == EACCES ? 0 : 2);
    }
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: written anyway, 2: another error, 3: no nobody";
  EXPECT_THAT(ReadBytes(path_), ElementsAre(1, 2, 3, 4, 5));
}

TEST_F(WriteNameRecordTest, AFullDiskIsAnErrorNotASilentShortRecord) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::filesystem::create_symlink("/dev/full", path_);
  try {
    WriteNameRecord(DemoName, NameRecordKey, path_);
    FAIL() << "no error on a full disk";
  } catch (const NameRecordError& error) {
    EXPECT_EQ(error.number(), ENOSPC);
  }
}
#endif

}  // namespace
}  // namespace orvantis
