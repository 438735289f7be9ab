#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "name_record_file.h"
#include "standin_core.h"
#include "test_support.h"

namespace orvantis::standin {
namespace {

TEST(StandIn, DecodesWhatTheLauncherWrites) {
  const std::u16string name = u"Zoë Smith-Jones, QAV";
  auto record = EncodeNameRecord(name, NameRecordKey);
  record.push_back(0x55);  // bytes after the record are ignored
  EXPECT_EQ(DecodeNameRecord(record, NameRecordKey), name);
  EXPECT_EQ(ToUtf8(*DecodeNameRecord(EncodeNameRecord(DemoName, NameRecordKey), NameRecordKey)),
            "QAV");
}

TEST(StandIn, RejectsBytesThatAreNotAWholeRecord) {
  EXPECT_EQ(DecodeNameRecord({}, NameRecordKey), std::nullopt);
  EXPECT_EQ(DecodeNameRecord({0x05, 0x00, 'a'}, NameRecordKey), std::nullopt);
  EXPECT_EQ(DecodeNameRecord({0xFF, 0xFF}, NameRecordKey), std::nullopt);  // negative count
}

TEST(StandIn, ReportNamesArgumentsDirectoryAndRecordBytes) {
  EXPECT_EQ(FormatReport({"Demo"}, "/x/orvantis.run", "/home", {0x03, 0x00, 0x28}, "00 00 00"),
            "arguments: [Demo]\nprogram: /x/orvantis.run\ncwd: /home\nrecord: 03 00 28\n"
            "record left: 00 00 00\n\n");
}

// The stand-in changes the record while it runs, so that only the launcher's write
// after the run can put it back: the record part zeroed, what follows it kept (the
// launcher keeps it too), and bytes that hold no whole record left alone.
TEST(StandIn, ChangesTheRecordAndNothingAfterIt) {
  const struct {
    const char* what;
    std::vector<unsigned char> found, left;
  } cases[] = {
      {"the demo record", {0x03, 0x00, 0x28, 0x24, 0x3D}, {0, 0, 0, 0, 0}},
      {"a record with bytes after it", {0x01, 0x00, 0x41, 't', 'x'}, {0, 0, 0, 't', 'x'}},
      {"no file", {}, {}},
      {"too short for its count", {0x05, 0x00, 'a'}, {0x05, 0x00, 'a'}},
      {"a negative count", {0xFF, 0xFF, 'a'}, {0xFF, 0xFF, 'a'}},
  };
  for (const auto& example : cases) {
    EXPECT_EQ(ChangedRecord(example.found), example.left) << example.what;
  }
}

TEST(StandIn, ChangesTheRecordFileInPlaceAndSaysWhatItLeft) {
  testing::TempFolder folder;
  const auto record = folder / "orvantis.dat";
  const std::vector<unsigned char> found = {0x03, 0x00, 0x28, 0x24, 0x3D, 't', 'a', 'i', 'l'};
  testing::WriteBytes(record, found);
  EXPECT_EQ(ChangeRecordFile(record, found), "00 00 00 00 00 74 61 69 6C");
  EXPECT_EQ(testing::ReadBytes(record), ChangedRecord(found));

  // No record at all: nothing is made.
  EXPECT_EQ(ChangeRecordFile(folder / "none.dat", {}), "unchanged (no whole record with a name)");
  EXPECT_FALSE(std::filesystem::exists(folder / "none.dat"));

  // A record that cannot be opened for writing (a folder in its place) says why.
  std::filesystem::create_directory(folder / "folder.dat");
  EXPECT_THAT(ChangeRecordFile(folder / "folder.dat", found),
              ::testing::StartsWith("unchanged (error "));
}

}  // namespace
}  // namespace orvantis::standin
