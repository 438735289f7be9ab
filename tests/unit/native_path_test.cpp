#include "native_path.h"

#include <gtest/gtest.h>

namespace orvantis {
namespace {

struct PathCase {
  const NativeChar* path;
  const NativeChar* parent;
  const NativeChar* fileName;
};

void PrintTo(const PathCase& path, std::ostream* out) { *out << NativePath(path.path).ToUtf8(); }

class NativePathTable : public ::testing::TestWithParam<PathCase> {};

TEST_P(NativePathTable, SplitsIntoParentAndFileName) {
  const NativePath path(GetParam().path);
  EXPECT_EQ(path.ParentPath().native(), GetParam().parent);
  EXPECT_EQ(path.FileName(), GetParam().fileName);
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(
    Windows, NativePathTable,
    ::testing::Values(PathCase{L"C:\\Orvantis\\OrvantisDemo.exe", L"C:\\Orvantis",
                               L"OrvantisDemo.exe"},
                      PathCase{L"C:\\OrvantisDemo.exe", L"C:\\", L"OrvantisDemo.exe"},
                      PathCase{L"C:/a/b", L"C:/a", L"b"}, PathCase{L"C:\\a\\\\b", L"C:\\a", L"b"},
                      PathCase{L"\\\\server\\share\\Demo.exe", L"\\\\server\\share\\", L"Demo.exe"},
                      PathCase{L"J\u00fcrgen \u65e5\u672c\\x", L"J\u00fcrgen \u65e5\u672c", L"x"},
                      PathCase{L"C:\\", L"C:\\", L""}));
#else
INSTANTIATE_TEST_SUITE_P(
    Posix, NativePathTable,
    ::testing::Values(PathCase{"/opt/Orvantis/OrvantisDemo", "/opt/Orvantis", "OrvantisDemo"},
                      PathCase{"/OrvantisDemo", "/", "OrvantisDemo"}, PathCase{"/a//b", "/a", "b"},
                      PathCase{"/a/b/", "/a", ""},
                      PathCase{"/tmp/\xff\xfe bad/x", "/tmp/\xff\xfe bad", "x"},
                      PathCase{"relative", "", "relative"}, PathCase{"/", "/", ""}));
#endif

TEST(NativePath, JoinsANameWithOneSeparator) {
#ifdef _WIN32
  EXPECT_EQ((NativePath(L"C:\\Orvantis") / "orvantis.run").native(), L"C:\\Orvantis\\orvantis.run");
  EXPECT_EQ((NativePath(L"C:\\") / "orvantis.run").native(), L"C:\\orvantis.run");
  EXPECT_EQ((NativePath() / "orvantis.run").native(), L"orvantis.run");
#else
  EXPECT_EQ((NativePath("/opt/Orvantis") / "orvantis.run").native(), "/opt/Orvantis/orvantis.run");
  EXPECT_EQ((NativePath("/") / "orvantis.run").native(), "/orvantis.run");
  EXPECT_EQ((NativePath() / "orvantis.run").native(), "orvantis.run");
#endif
}

}  // namespace
}  // namespace orvantis
