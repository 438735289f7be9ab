#include "text_font_fontconfig.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "test_support.h"

namespace orvantis {
namespace {

constexpr char kLatinFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kCjkFont[] = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
// A record that cannot be written, in a folder named in Chinese.
constexpr char kCjkMessage[] =
    "Run-time error 21: Is a directory: cannot open \"/tmp/\xE6\xBC\x94\xE7\xA4\xBA "
    "\xE7\x9B\xAE\xE5\xBD\x95/orvantis.dat\"";

// Makes fontconfig see only `fonts`, whatever the machine has, for one test.
class OnlyTheseFonts {
 public:
  explicit OnlyTheseFonts(std::initializer_list<const char*> fonts) {
    for (const char* font : fonts) {
      if (!std::filesystem::exists(font)) {
        missing_ = font;
        return;
      }
      std::filesystem::create_directories(folder_ / "fonts");
      std::filesystem::create_symlink(font,
                                      folder_ / "fonts" / std::filesystem::path(font).filename());
    }
    std::ofstream(folder_ / "fonts.conf")
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
        << "<fontconfig><dir>" << (folder_ / "fonts").string() << "</dir><cachedir>"
        << (folder_ / "cache").string() << "</cachedir></fontconfig>\n";
    FcConfig* config = FcConfigCreate();
    const std::string file = (folder_ / "fonts.conf").string();
    if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(file.c_str()), FcTrue) ||
        !FcConfigBuildFonts(config) || !FcConfigSetCurrent(config)) {
      FcConfigDestroy(config);
      missing_ = "a fontconfig of the test's own";
      return;
    }
    FcConfigDestroy(config);  // the current config holds its own reference
  }
  ~OnlyTheseFonts() { FcConfigSetCurrent(nullptr); }
  OnlyTheseFonts(const OnlyTheseFonts&) = delete;
  OnlyTheseFonts& operator=(const OnlyTheseFonts&) = delete;

  // What is not there, for a failure message; empty when all is.
  const std::string& missing() const { return missing_; }

 private:
  testing::TempFolder folder_{"orvantis-fonts"};
  std::string missing_;
};

TEST(SansFamilyCovering, TakesTheBestSansThatHoldsEveryCharacter) {
  OnlyTheseFonts fonts({kLatinFont, kCjkFont});
  ASSERT_EQ(fonts.missing(), "") << "install fonts-dejavu-core and fonts-wqy-zenhei";
  // Latin text: the sans-serif font that fontconfig prefers.
  EXPECT_EQ(SansFamilyCovering("The Demo starter should be copied\nin the same folder"),
            "DejaVu Sans");
  // Chinese letters are only in the CJK font, which holds the Latin ones too.
  EXPECT_EQ(SansFamilyCovering(kCjkMessage), "WenQuanYi Zen Hei");
  EXPECT_EQ(SansFamilyCovering("\xE6\x97\xA5\xE6\x9C\xAC"), "WenQuanYi Zen Hei");  // Japanese
}

TEST(SansFamilyCovering, NothingWhenNoFontHoldsItAll) {
  OnlyTheseFonts fonts({kLatinFont});
  ASSERT_EQ(fonts.missing(), "") << "install fonts-dejavu-core";
  EXPECT_EQ(SansFamilyCovering(kCjkMessage), std::nullopt);
}

TEST(SansFamilyCovering, NothingForACharacterNoFontHasOrATextThatIsNotUtf8) {
  OnlyTheseFonts fonts({kLatinFont, kCjkFont});
  ASSERT_EQ(fonts.missing(), "") << "install fonts-dejavu-core and fonts-wqy-zenhei";
  EXPECT_EQ(SansFamilyCovering("\xF4\x8F\xBF\xBD"), std::nullopt);  // U+10FFFD, private use
  EXPECT_EQ(SansFamilyCovering("folder \xE6\xBC"), std::nullopt);   // cut off in a letter
  EXPECT_EQ(SansFamilyCovering("folder \xFF"), std::nullopt);
}

}  // namespace
}  // namespace orvantis
