// Long texts and odd keys for the scrambler and the record writer, held against the
// model of the format; and the committed fuzz corpus replayed under this build's
// sanitizers or valgrind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "launcher_fixture.h"
#include "record_check.h"

namespace orvantis::robustness {
namespace {

namespace fs = std::filesystem;

struct OddRecord {
  const char* name;
  std::u16string text;
  std::u16string key;
};

void PrintTo(const OddRecord& record, std::ostream* out) { *out << record.name; }

std::u16string Repeated(const std::u16string& pattern, std::size_t length) {
  std::u16string text;
  while (text.size() < length) text += pattern;
  text.resize(length);
  return text;
}

// Every UTF-16 code unit once, lone surrogates included.
std::u16string EveryCodeUnit() {
  std::u16string text;
  for (unsigned unit = 0; unit <= 0xFFFF; ++unit) text.push_back(static_cast<char16_t>(unit));
  return text;
}

class OddRecordTable : public ::testing::TestWithParam<OddRecord> {};

TEST_P(OddRecordTable, AgreesWithTheModelOverAnOlderLongerFile) {
  testing::TempFolder folder{"orvantis-record"};
  fuzz::RecordInput input{GetParam().text, GetParam().key, {}};
  for (unsigned index = 0; index < 40000; ++index) {
    input.before.push_back(static_cast<std::uint8_t>(index * 7));
  }
  EXPECT_EQ(fuzz::CheckRecordInput(input, folder / "orvantis.dat"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Robustness, OddRecordTable,
    ::testing::Values(
        OddRecord{"LongestText", Repeated(u"Zo\u00eb \u20ac", 32767), u"orva-demokey"},
        OddRecord{"OneCharacterTooLong", Repeated(u"x", 32768), u"orva-demokey"},
        OddRecord{"FarTooLongWithAnEmptyKey", Repeated(u"QAV", 1 << 20), u""},
        OddRecord{"EveryCodeUnitAsText", EveryCodeUnit().substr(0, 32767), u"orva-demokey"},
        OddRecord{"EveryCodeUnitBeyondTheLimit", EveryCodeUnit(), u"k"},
        OddRecord{"KeyOutsideTheCodePage", u"QAV",
                  std::u16string{u'\u65e5', u'\u672c', char16_t{0xD800}, u'\uffff'}},
        OddRecord{"KeyOfC1ControlsAndNul", u"Q\0V", std::u16string(u"\u0081\0\u009d", 3)},
        OddRecord{"EmptyKeyWithText", u"QAV", u""}, OddRecord{"EmptyKeyAndEmptyText", u"", u""},
        OddRecord{"KeyLongerThanTheText", u"Q", Repeated(u"orva-demokey", 5000)}),
    CaseName<OddRecord>);

TEST(FuzzCorpus, EveryCommittedInputAgreesWithTheModel) {
  testing::TempFolder folder{"orvantis-corpus"};
  int inputs = 0;
  for (const auto& entry : fs::directory_iterator(ORVANTIS_FUZZ_CORPUS)) {
    const std::vector<unsigned char> bytes = testing::ReadBytes(entry.path());
    EXPECT_EQ(fuzz::CheckRecordInput(fuzz::DecodeInput(bytes.data(), bytes.size()),
                                     folder / "orvantis.dat"),
              "")
        << entry.path().filename();
    ++inputs;
  }
  EXPECT_GT(inputs, 0) << "no corpus in " << ORVANTIS_FUZZ_CORPUS;
}

}  // namespace
}  // namespace orvantis::robustness
