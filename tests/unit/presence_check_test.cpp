#include "presence_check.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "test_support.h"

namespace orvantis {
namespace {

using testing::TempFolder;
using testing::WriteBytes;

struct PresenceCase {
  const char* name;
  void (*make)(const std::filesystem::path& path);
  bool expected;
};

void MakeNothing(const std::filesystem::path&) {}
void MakeFile(const std::filesystem::path& path) { WriteBytes(path, {0x7F, 'E', 'L', 'F'}); }
void MakeReadOnlyFile(const std::filesystem::path& path) {
  MakeFile(path);
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
}
void MakeEmptyFile(const std::filesystem::path& path) { WriteBytes(path, {}); }
void MakeDirectory(const std::filesystem::path& path) { std::filesystem::create_directory(path); }

#ifndef _WIN32
void MakeLinkToFile(const std::filesystem::path& path) {
  MakeFile(path.parent_path() / "target");
  std::filesystem::create_symlink("target", path);
}
void MakeDanglingLink(const std::filesystem::path& path) {
  std::filesystem::create_symlink("nowhere", path);
}
void MakeLinkToDirectory(const std::filesystem::path& path) {
  std::filesystem::create_directory(path.parent_path() / "folder");
  std::filesystem::create_directory_symlink("folder", path);
}
#endif

void PrintTo(const PresenceCase& presence, std::ostream* out) { *out << presence.name; }

class FileExistsTable : public ::testing::TestWithParam<PresenceCase> {};

TEST_P(FileExistsTable, AnswersForWhatLiesAtThePath) {
  TempFolder folder;
  const auto path = folder / "orvantis.run";
  GetParam().make(path);
  EXPECT_EQ(FileExists(path), GetParam().expected);
}

std::string CaseName(const ::testing::TestParamInfo<PresenceCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(PresenceCheck, FileExistsTable,
                         ::testing::Values(PresenceCase{"NoEntry", MakeNothing, false},
                                           PresenceCase{"NormalFile", MakeFile, true},
                                           PresenceCase{"ReadOnlyFile", MakeReadOnlyFile, true},
                                           PresenceCase{"EmptyFile", MakeEmptyFile, true},
                                           PresenceCase{"Directory", MakeDirectory, false}),
                         CaseName);

#ifndef _WIN32
INSTANTIATE_TEST_SUITE_P(Links, FileExistsTable,
                         ::testing::Values(PresenceCase{"LinkToFile", MakeLinkToFile, true},
                                           PresenceCase{"DanglingLink", MakeDanglingLink, false},
                                           PresenceCase{"LinkToDirectory", MakeLinkToDirectory,
                                                        false}),
                         CaseName);
#endif

TEST(FileExists, PathsThatCannotBeLookedUpAreAbsentAndRaiseNothing) {
  TempFolder folder;
  MakeFile(folder / "file");
  EXPECT_FALSE(FileExists(folder / "missing" / "orvantis.run"));
  EXPECT_FALSE(FileExists(folder / "file" / "orvantis.run"));  // a file used as a folder
  EXPECT_FALSE(FileExists(NativePath()));
  EXPECT_FALSE(FileExists(folder.path()));
  EXPECT_FALSE(FileExists(folder / std::string(5000, 'x')));  // longer than a name may be
}

#ifndef _WIN32
TEST(FileExists, HiddenFilesAreAbsent) {
  TempFolder folder;
  MakeFile(folder / ".orvantis.run");
  EXPECT_FALSE(FileExists(folder / ".orvantis.run"));
}
#endif

TEST(FileExists, YieldsOnceToPendingEventsWhateverTheAnswer) {
  TempFolder folder;
  MakeFile(folder / "present");
  for (const char* name : {"present", "absent"}) {
    int yields = 0;
    FileExists(folder / name, [&yields] { ++yields; });
    EXPECT_EQ(yields, 1) << name;
  }
}

// The yield runs the window's handlers; their faults are the launcher's own and go
// up to be reported, never mistaken for a missing main program.
TEST(FileExists, AnErrorDuringTheYieldIsPassedOnWhateverTheAnswer) {
  TempFolder folder;
  MakeFile(folder / "present");
  for (const char* name : {"present", "absent"}) {
    EXPECT_THROW(
        FileExists(folder / name, [] { throw std::runtime_error("event handler failed"); }),
        std::runtime_error)
        << name;
  }
}

}  // namespace
}  // namespace orvantis
