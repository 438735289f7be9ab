// Odd and hostile names for the launcher's own folder. Whatever the folder is
// called, the main program starts as itself with "Demo" as its only argument, or
// the failure is reported; no other program ever runs.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>

#include "launcher_fixture.h"

namespace orvantis::robustness {
namespace {

namespace fs = std::filesystem;
using testing::CurrentDirectory;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testing::ReadBytes;

class HostilePathTest : public LauncherFolderTest {
 protected:
  // A program that notes its start at every path that a launch splitting the
  // command line at its blanks would try. Returns how many it planted.
  int PlantDecoys(const fs::path& runPath) {
    const std::string line = runPath.string();
    int planted = 0;
    for (std::size_t blank = line.find(' '); blank != std::string::npos;
         blank = line.find(' ', blank + 1)) {
      const fs::path prefix = line.substr(0, blank);
      std::error_code error;
      if (fs::exists(fs::symlink_status(prefix, error)) ||
          !fs::is_directory(prefix.parent_path())) {
        continue;
      }
      WriteExecutable(prefix,
                      "#!/bin/sh\necho \"$0\" >> " + ShellQuoted(decoyLog_.string()) + "\n");
      ++planted;
    }
    RecordProperty("decoys", planted);
    return planted;
  }

  // One click in `folder`, from a current directory of its own in which a shell
  // reading the command line would leave traces.
  void ExpectTheProgramStartsAsItself(const fs::path& folder) {
    const fs::path runPath = folder / kMainProgramFileName;
    const fs::path workDirectory = base_ / "cwd";
    fs::create_directory(workDirectory);
    Launcher launcher(folder);
    {
      CurrentDirectory inWorkDirectory(workDirectory);
      EXPECT_THAT(launcher.Click(), ElementsAreArray(kCleanRun));
    }
    const std::string report = StandInReport();
    EXPECT_THAT(report, HasSubstr("arguments: [Demo]\nprogram: " + runPath.string() + "\n"));
    // The stand-in found the record through its own folder: the path survived the
    // trip through the system both ways.
    EXPECT_THAT(report, HasSubstr("record: " + standin::ToHex(DemoRecord()) + "\n"));
    EXPECT_THAT(ReadBytes(folder / kNameRecordFileName), ElementsAreArray(DemoRecord()));
    EXPECT_FALSE(fs::exists(decoyLog_)) << testing::ReadText(decoyLog_);
    EXPECT_TRUE(fs::is_empty(workDirectory)) << "a shell read the command line";
  }

  fs::path decoyLog_ = base_ / "decoys";
};

struct HostileFolder {
  const char* name;
  std::vector<std::string> components;  // raw bytes of each folder name below the base
};

void PrintTo(const HostileFolder& folder, std::ostream* out) { *out << folder.name; }

class HostileFolderTable : public HostilePathTest,
                           public ::testing::WithParamInterface<HostileFolder> {};

TEST_P(HostileFolderTable, MainProgramStartsAsItselfWithDemoAlone) {
  fs::path folder = base_.path();
  bool blanks = false;
  for (const std::string& component : GetParam().components) {
    folder /= fs::path(component);
    blanks = blanks || component.find(' ') != std::string::npos;
  }
  fs::create_directories(folder);
  InstallStandIn(folder);
  const int decoys = PlantDecoys(folder / kMainProgramFileName);
  if (blanks) {
    EXPECT_GT(decoys, 0);
  }
  ExpectTheProgramStartsAsItself(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Robustness, HostileFolderTable,
    ::testing::Values(
        HostileFolder{"BlanksWithADecoyAtEveryPrefix",
                      {"Program Files", "Orvantis Demo 1.00", " leading  double and trailing "}},
        HostileFolder{"NotUtf8", {"\xff\xfe bad \xc3\x28 bytes", "\x80"}},
        HostileFolder{"NonAsciiLetters",
                      {"D\xc3\xa9mo \xc3\x98rvantis", "\xe6\x97\xa5\xe6\x9c\xac \xc3\xb1"}},
        HostileFolder{"LeadingDash", {"-Demo", "--help", "-"}},
        HostileFolder{"QuotesAndNewline", {"it's \"quoted\"", "line one\nline two", "tab\there"}},
        HostileFolder{
            "ShellMetacharacters",
            {"$(touch injected)", "`touch injected`;touch injected&|<>", "*?[a]{b,c}~\\%!#"}},
        HostileFolder{"ExtensionLikeNames", {"orvantis.run Demo", "x.exe", ". ."}}),
    CaseName<HostileFolder>);

// The folder below the base, made of names with a blank in each, such that the
// main program's path has exactly `length` bytes.
fs::path DeepFolder(const fs::path& base, std::size_t length) {
  const std::size_t folderLength = length - 1 - std::string(kMainProgramFileName).size();
  const std::size_t toAdd = folderLength - base.string().size();  // each name costs 1 + its size
  const std::size_t names = (toAdd + 200) / 201;
  fs::path folder = base;
  std::size_t left = toAdd;
  for (std::size_t index = 0; index < names; ++index) {
    const std::size_t cost = left / (names - index);
    std::string name(cost - 1, 'd');
    if (name.size() >= 3) name[name.size() / 2] = ' ';
    folder /= name;
    left -= cost;
  }
  return folder;
}

TEST_F(HostilePathTest, PathOneByteBelowTheSystemsLimitStillStartsTheProgram) {
  const fs::path folder = DeepFolder(base_.path(), PATH_MAX - 1);
  ASSERT_EQ((folder / kMainProgramFileName).string().size(), PATH_MAX - 1u);
  fs::create_directories(folder);
  InstallStandIn(folder);
  EXPECT_GT(PlantDecoys(folder / kMainProgramFileName), 0);
  ExpectTheProgramStartsAsItself(folder);
}

TEST_F(HostilePathTest, PathAtTheSystemsLimitIsReportedAsAMissingProgram) {
  const fs::path folder = DeepFolder(base_.path(), PATH_MAX);
  ASSERT_EQ((folder / kMainProgramFileName).string().size(), std::size_t{PATH_MAX});
  fs::create_directories(folder);
  // The program is there, but its full path is too long to be named.
  const int folderDescriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folderDescriptor, 0);
  const std::vector<unsigned char> program = ReadBytes(ORVANTIS_STANDIN_PATH);
  const int file =
      ::openat(folderDescriptor, kMainProgramFileName, O_WRONLY | O_CREAT | O_CLOEXEC, 0755);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::write(file, program.data(), program.size()), static_cast<ssize_t>(program.size()));
  ::close(file);

  Launcher launcher(folder);
  EXPECT_THAT(launcher.Click(), ElementsAre("yield", "check: absent",
                                            std::string("message: ") + kMissingMainProgramMessage));
  EXPECT_NE(::faccessat(folderDescriptor, kNameRecordFileName, F_OK, 0), 0) << "record written";
  EXPECT_FALSE(StandInStarted());
  // Names this long are beyond what the folder's own clean-up can reach.
  ::unlinkat(folderDescriptor, kMainProgramFileName, 0);
  ::close(folderDescriptor);
}

}  // namespace
}  // namespace orvantis::robustness
