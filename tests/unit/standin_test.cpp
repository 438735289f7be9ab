#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "name_record_file.h"
#include "standin_core.h"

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
  EXPECT_EQ(FormatReport({"Demo"}, "/x/orvantis.run", "/home", {0x03, 0x00, 0x28}),
            "arguments: [Demo]\nprogram: /x/orvantis.run\ncwd: /home\nrecord: 03 00 28\n\n");
}

}  // namespace
}  // namespace orvantis::standin
