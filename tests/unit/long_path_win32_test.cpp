// Folders whose paths pass MAX_PATH: the presence check and the record writer
// under Windows' own length rule, which Wine does not apply, and the launch, which
// Wine refuses for such a path as Windows does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <filesystem>
#include <optional>
#include <string>

#include "import_slot_win32.h"
#include "long_path.h"
#include "name_record_file.h"
#include "presence_check.h"
#include "process_launch.h"
#include "standin_core.h"
#include "test_support.h"
#include "win32_text.h"

namespace orvantis {
namespace {

using ::testing::HasSubstr;
using testing::ReadText;
using testing::ScopedVariable;
using ::testing::StartsWith;
using testing::TempFolder;
using win32::ToUtf8;

// A folder inside `base` whose path has exactly `length` characters: `base`, a
// folder whose name has a blank and letters no ANSI code page holds all of, then
// folders of at most 100 characters, each with a blank.
// The path in quotes, as messages name it. Appended rather than "\"" + ...: GCC 12
// warns falsely (-Wrestrict) on that insertion when it is inlined.
std::string Quoted(const std::filesystem::path& path) {
  std::string quoted(1, '"');
  quoted += ToUtf8(path.native());
  quoted += '"';
  return quoted;
}

std::filesystem::path FolderOfLength(const std::filesystem::path& base, std::size_t length) {
  std::filesystem::path folder = base / L"J\u00fcrgen \u65e5\u672c";
  const std::wstring filler = L"long folder " + std::wstring(100, L'x');
  while (folder.native().size() < length) {
    const std::size_t left = length - folder.native().size() - 1;  // less the separator
    // Never leave room for a separator alone.
    const std::size_t size = left <= 100 ? left : (left == 101 ? 99 : 100);
    std::wstring name = filler.substr(0, size);
    if (name.back() == L' ') name.back() = L'x';  // Windows drops a trailing blank
    folder /= name;
  }
  std::filesystem::create_directories(folder);
  return folder;
}

// Windows' file functions refuse a path of MAX_PATH characters or more in its
// ordinary form unless the system and the program have both opted in to long
// paths; Wine takes it. Under this rule the test sees what Windows does.
class WindowsLengthRule {
 private:
  using FindFirst = HANDLE(WINAPI*)(LPCWSTR, LPWIN32_FIND_DATAW);
  using CreateFile = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                     HANDLE);

  static bool Refused(LPCWSTR path) {
    const std::wstring name(path);
    return name.size() >= MAX_PATH && name.rfind(L"\\\\?\\", 0) != 0;
  }
  static HANDLE WINAPI FindFirstFileUnderTheRule(LPCWSTR path, LPWIN32_FIND_DATAW found) {
    if (Refused(path)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    return systemFindFirst_(path, found);
  }
  static HANDLE WINAPI CreateFileUnderTheRule(LPCWSTR path, DWORD access, DWORD share,
                                              LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                              DWORD flags, HANDLE model) {
    if (Refused(path)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    return systemCreateFile_(path, access, share, security, disposition, flags, model);
  }
  static void* PrepareFindFirst() {
    systemFindFirst_ = reinterpret_cast<FindFirst>(ImportedFindFirstFileW);
    return reinterpret_cast<void*>(&FindFirstFileUnderTheRule);
  }
  static void* PrepareCreateFile() {
    systemCreateFile_ = reinterpret_cast<CreateFile>(ImportedCreateFileW);
    return reinterpret_cast<void*>(&CreateFileUnderTheRule);
  }

  static inline FindFirst systemFindFirst_ = nullptr;
  static inline CreateFile systemCreateFile_ = nullptr;
  testing::ScopedImportReplacement findFirst_{ImportedFindFirstFileW, PrepareFindFirst()};
  testing::ScopedImportReplacement createFile_{ImportedCreateFileW, PrepareCreateFile()};
};

TEST(LongPathWin32, ExtendedLengthFormsOfEachKindOfPath) {
  const struct {
    const wchar_t* path;
    const wchar_t* extended;
  } cases[] = {
      {L"C:\\a b\\orvantis.run", L"\\\\?\\C:\\a b\\orvantis.run"},
      {L"c:/a/orvantis.run", L"\\\\?\\c:\\a\\orvantis.run"},  // "/" means nothing after "\\?\"
      {L"\\\\server\\share\\a\\orvantis.run", L"\\\\?\\UNC\\server\\share\\a\\orvantis.run"},
      {L"\\\\?\\C:\\a\\orvantis.run", L"\\\\?\\C:\\a\\orvantis.run"},
      {L"\\\\?\\UNC\\server\\share\\a", L"\\\\?\\UNC\\server\\share\\a"},
      {L"\\\\.\\pipe\\name", L"\\\\.\\pipe\\name"},
      // Relative to a current folder: no extended form exists.
      {L"a\\orvantis.run", L"a\\orvantis.run"},
      {L"C:orvantis.run", L"C:orvantis.run"},
      {L"\\a\\orvantis.run", L"\\a\\orvantis.run"},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(win32::ExtendedLengthPath(each.path), each.extended) << ToUtf8(each.path);
  }
  EXPECT_EQ(win32::WithoutExtendedLengthPrefix(L"\\\\?\\UNC\\server\\share\\a"),
            L"\\\\server\\share\\a");
  EXPECT_EQ(win32::WithoutExtendedLengthPrefix(L"\\\\?\\C:\\a"), L"C:\\a");
  // The ordinary form up to the last length Windows takes, the extended one after.
  const std::wstring longest = L"C:\\" + std::wstring(MAX_PATH - 4, L'a');
  EXPECT_EQ(win32::PathForFileFunctions(longest), longest);
  EXPECT_EQ(win32::PathForFileFunctions(longest + L"a"), L"\\\\?\\" + longest + L"a");
}

// A folder of each length past MAX_PATH that a user may have: 247 characters is
// where "\orvantis.run" reaches MAX_PATH.
class LongFolderTable : public ::testing::TestWithParam<std::size_t> {
 protected:
  TempFolder base_{"orvantis-long"};
  std::filesystem::path folder_ = FolderOfLength(base_.path(), GetParam());
  std::filesystem::path program_ = folder_ / "orvantis.run";
  std::filesystem::path record_ = folder_ / "orvantis.dat";
};

TEST_P(LongFolderTable, PresenceCheckAndRecordWriterWorkUnderWindowsLengthRule) {
  ASSERT_EQ(folder_.native().size(), GetParam());
  std::filesystem::copy_file(ORVANTIS_STANDIN_PATH, program_);
  {
    WindowsLengthRule windows;
    EXPECT_TRUE(FileExists(program_));
    EXPECT_FALSE(FileExists(folder_ / "orvantis.none"));
    WriteNameRecord(DemoName, NameRecordKey, record_);
  }
  EXPECT_EQ(testing::ReadBytes(record_), EncodeNameRecord(DemoName, NameRecordKey));
}

TEST_P(LongFolderTable, ErrorsOfTheRecordWriterNameTheFolderAsTheUserKnowsIt) {
  std::filesystem::create_directory(record_);  // a folder in the record's place
  WindowsLengthRule windows;
  try {
    WriteNameRecord(DemoName, NameRecordKey, record_);
    ADD_FAILURE() << "a folder in the record's place was written";
  } catch (const NameRecordError& error) {
    EXPECT_EQ(error.number(), ERROR_ACCESS_DENIED) << error.description();
    EXPECT_THAT(error.description(), HasSubstr(Quoted(record_)));
  }
}

TEST_P(LongFolderTable, MainProgramStartsFromItsShortFormWithDemoAlone) {
  std::filesystem::copy_file(ORVANTIS_STANDIN_PATH, program_);
  const auto log = base_ / "standin.log";
  ScopedVariable logVariable(standin::kLogVariable, log);
  ScopedVariable exitVariable(standin::kExitAfterVariable, "0");
  WriteNameRecord(DemoName, NameRecordKey, record_);
  ASSERT_EQ(RunAndWait(program_, "Demo"), std::nullopt);
  const std::string report = ReadText(log);
  // Named on its own and quoted, as it was started: the short form, which process
  // creation takes, in the extended-length form.
  EXPECT_THAT(report, StartsWith("command line: \"\\\\?\\"));
  EXPECT_THAT(report, HasSubstr("\" Demo\narguments: [Demo]\n"));
  // The program found the record beside itself through the name it was given.
  EXPECT_THAT(
      report,
      HasSubstr("record: " + standin::ToHex(EncodeNameRecord(DemoName, NameRecordKey)) + "\n"));
}

INSTANTIATE_TEST_SUITE_P(Win32, LongFolderTable, ::testing::Values(247, 320),
                         [](const ::testing::TestParamInfo<std::size_t>& length) {
                           return "Folder" + std::to_string(length.param);
                         });

// GetShortPathNameW as a volume without short names answers (the long path back),
// or as a call that fails.
class ShortNames {
 public:
  enum class Kind { kNone, kCallFails };
  explicit ShortNames(Kind kind) : replacement_{ImportedGetShortPathNameW, Prepare(kind)} {}

 private:
  using GetShort = DWORD(WINAPI*)(LPCWSTR, LPWSTR, DWORD);
  static DWORD WINAPI LongPathBack(LPCWSTR path, LPWSTR buffer, DWORD size) {
    const DWORD length = static_cast<DWORD>(std::wstring(path).size());
    if (size <= length) return length + 1;
    std::wcscpy(buffer, path);
    return length;
  }
  static DWORD WINAPI Fails(LPCWSTR, LPWSTR, DWORD) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  static void* Prepare(Kind kind) {
    return kind == Kind::kNone ? reinterpret_cast<void*>(&LongPathBack)
                               : reinterpret_cast<void*>(&Fails);
  }
  testing::ScopedImportReplacement replacement_;
};

// What process creation cannot take: a folder whose short form is past MAX_PATH
// too, a volume that keeps no short names, a short name that cannot be had.
struct NoStartableForm {
  const char* name;
  std::size_t folderLength;
  bool deepFolderOfShortNames;
  std::optional<ShortNames::Kind> shortNames;
};

void PrintTo(const NoStartableForm& form, std::ostream* out) { *out << form.name; }

class NoStartableFormTable : public ::testing::TestWithParam<NoStartableForm> {};

TEST_P(NoStartableFormTable, IsALaunchFailureThatNamesTheLengthAndTheLimit) {
  TempFolder base("orvantis-long");
  std::filesystem::path folder;
  if (GetParam().deepFolderOfShortNames) {
    // Nested until even the short form is past the limit.
    folder = base / L"J\u00fcrgen \u65e5\u672c";
    std::filesystem::create_directory(folder);
    for (int depth = 0; depth < 80; ++depth) {
      const auto shortForm = win32::ShortPath(folder.native());
      ASSERT_TRUE(shortForm.has_value());
      if (win32::WithoutExtendedLengthPrefix(*shortForm).size() + 13 >= MAX_PATH) break;
      folder /= L"long folder " + std::to_wstring(depth);
      std::filesystem::create_directory(folder);
    }
    ASSERT_GE(win32::WithoutExtendedLengthPrefix(*win32::ShortPath(folder.native())).size() + 13,
              static_cast<std::size_t>(MAX_PATH));
  } else {
    folder = FolderOfLength(base.path(), GetParam().folderLength);
  }
  const auto program = folder / "orvantis.run";
  std::filesystem::copy_file(ORVANTIS_STANDIN_PATH, program);
  const auto log = base / "standin.log";
  ScopedVariable logVariable(standin::kLogVariable, log);
  ScopedVariable exitVariable(standin::kExitAfterVariable, "0");
  std::optional<ShortNames> shortNames;
  if (GetParam().shortNames) shortNames.emplace(*GetParam().shortNames);
  const auto failure = RunAndWait(program, "Demo");
  shortNames.reset();
  ASSERT_TRUE(failure.has_value()) << "the program started: " << ReadText(log);
  EXPECT_EQ(failure->number, ERROR_FILENAME_EXCED_RANGE);
  const std::string length = std::to_string(program.native().size());
  EXPECT_THAT(failure->description,
              HasSubstr(Quoted(program) + " is " + length + " characters long"));
  EXPECT_THAT(failure->description, HasSubstr("at most 259 characters"));
  EXPECT_FALSE(std::filesystem::exists(log)) << "something was started";
}

INSTANTIATE_TEST_SUITE_P(Win32, NoStartableFormTable,
                         ::testing::Values(NoStartableForm{"ShortFormPastTheLimitToo", 0, true,
                                                           std::nullopt},
                                           NoStartableForm{"VolumeWithoutShortNames", 270, false,
                                                           ShortNames::Kind::kNone},
                                           NoStartableForm{"ShortNameCannotBeHad", 320, false,
                                                           ShortNames::Kind::kCallFails}),
                         [](const ::testing::TestParamInfo<NoStartableForm>& form) {
                           return std::string(form.param.name);
                         });

}  // namespace
}  // namespace orvantis
