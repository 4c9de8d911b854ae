// Names of saved pictures: the template's fields and folders, the rule that makes every path
// part fit to stand in a folder, the kind of picture told by its bytes, and the info record.
#include "batch/file_name.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "batch/picture_format.h"
#include "batch/picture_info.h"

namespace tuxia::batch {
namespace {

// 100 characters of three UTF-8 bytes each: 300 bytes.
std::string LongTitle() {
  std::string title;
  for (int i = 0; i < 50; ++i) title += "红花";
  return title;
}

// Whether `text` is whole UTF-8: no character cut at its end.
bool EndsOnCharacter(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    at += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  }
  return at == text.size();
}

NameFields Fields() {
  NameFields fields;
  fields.md5 = "0123456789abcdef0123456789abcdef";
  fields.ext = "jpg";
  fields.id = "1234";
  fields.title = "红色花朵";
  fields.keyword = "花";
  fields.category = "background";
  fields.page = 3;
  fields.row = "17";
  return fields;
}

std::string Rendered(const std::string& text, const NameFields& fields, int count = 1) {
  std::string error;
  const auto parsed = NameTemplate::Parse(text, &error);
  EXPECT_TRUE(parsed.has_value()) << text << ": " << error;
  return parsed ? parsed->Render(fields).Path(count) : std::string();
}

TEST(NameTemplateTest, FieldsAndFolders) {
  const std::string md5 = Fields().md5;
  const struct {
    std::string text;
    std::string path;
  } cases[] = {
      {"{md5}.png", md5 + ".png"},
      {"{md5}.{ext}", md5 + ".jpg"},
      {"{id}", "1234"},
      {"{title}.{ext}", "红色花朵.jpg"},
      {"{keyword}/{category}/{page}-{row}.{ext}", "花/background/3-17.jpg"},
      {"{keyword}/{title} {id}/{md5}", "花/红色花朵 1234/" + md5},
      {"图匣/{{title}}-{id}.{ext}", "图匣/{title}-1234.jpg"},
      {"a}}{{b", "a}{b"},
  };
  for (const auto& c : cases) EXPECT_EQ(Rendered(c.text, Fields()), c.path) << c.text;
}

TEST(NameTemplateTest, WhatFieldsBringIsMadeSafe) {
  const struct {
    std::string title;
    std::string text;
    std::string path;
  } cases[] = {
      // A "/" of the title makes no folder; NUL and control characters cannot stand in a name.
      {"a/b", "{title}.{ext}", "a_b.jpg"},
      {std::string("a\0b", 3), "{title}.{ext}", "a_b.jpg"},
      {"a\nb\x7f"
       "c",
       "{title}.{ext}", "a_b_c.jpg"},
      // A leading dot would hide the file, and "." or ".." would climb out of the folder.
      {".hidden", "{title}.{ext}", "_hidden.jpg"},
      {"..", "{title}/{id}.{ext}", "_./1234.jpg"},
      {".", "{title}/{id}", "_/1234"},
      {"../..", "{title}/{id}", "_._../1234"},
      {"x", "../{id}.{ext}", "_./1234.jpg"},
      {"x", "./.{title}", "_/_x"},
      {"", "{title}/{title}.{ext}", "_/_.jpg"},
      {"", "{title}", "_"},
      // A dot that the title brings is no extension, so nothing after it is kept whole.
      {"v1.2", "{title}", "v1.2"},
  };
  for (const auto& c : cases) {
    NameFields fields = Fields();
    fields.title = c.title;
    EXPECT_EQ(Rendered(c.text, fields), c.path) << c.text << " " << c.title;
  }
}

TEST(NameTemplateTest, LongTitlesAreCutOnACharacterBoundary) {
  NameFields fields = Fields();
  fields.title = LongTitle();
  const struct {
    std::string text;
    std::string title;
    std::string path;  // what is left of a part: whole characters, the extension kept
  } cases[] = {
      // 74 characters and ".jpg" are 226 bytes, the room a picture's name leaves its record.
      {"{title}.{ext}", LongTitle(), LongTitle().substr(0, 222) + ".jpg"},
      // A folder takes 255 bytes: after "a", 84 characters (253 bytes) and not a third of one.
      {"{title}/{id}", "a" + LongTitle(), "a" + LongTitle().substr(0, 252) + "/1234"},
      {"{title}", "ab" + LongTitle(), "ab" + LongTitle().substr(0, 222)},
  };
  for (const auto& c : cases) {
    fields.title = c.title;
    const std::string path = Rendered(c.text, fields);
    EXPECT_EQ(path, c.path) << c.text;
    EXPECT_TRUE(EndsOnCharacter(path));
    for (std::size_t start = 0, slash = 0; slash != std::string::npos; start = slash + 1) {
      slash = path.find('/', start);
      EXPECT_LE(path.substr(start, slash - start).size(), kMaxNameBytes) << path;
    }
  }
}

TEST(NameTemplateTest, ACountGoesBeforeTheExtensionWithinTheLimit) {
  NameFields fields = Fields();
  EXPECT_EQ(Rendered("{title}.{ext}", fields, 2), "红色花朵 (2).jpg");
  EXPECT_EQ(Rendered("{keyword}/{title}", fields, 12), "花/红色花朵 (12)");
  EXPECT_EQ(Rendered("{md5}.png", fields, 3), fields.md5 + " (3).png");
  fields.title = LongTitle();
  // 72 characters (216 bytes), " (2)" and ".jpg": the name never outgrows its limit.
  const std::string counted = Rendered("{title}.{ext}", fields, 2);
  EXPECT_EQ(counted, LongTitle().substr(0, 216) + " (2).jpg");
  EXPECT_LE(counted.size(), kFileNameLimit);
}

// Too long a name gives up the texts of its fields, the longest first, and the template's own
// text only once they are gone: never the digest, the extension, the count or the separators.
TEST(NameTemplateTest, ACutNameKeepsTheDigestAndTheSeparators) {
  NameFields fields = Fields();
  const std::string md5 = fields.md5;
  const std::string longText(230, 'x');
  const struct {
    std::string text;
    std::string keyword;
    std::string title;
    int count;
    std::string path;
  } cases[] = {
      // 226 bytes less " " and the digest and ".jpg": 63 characters of the keyword (189 bytes).
      {"{keyword} {md5}.{ext}", LongTitle(), "t", 1,
       LongTitle().substr(0, 189) + " " + md5 + ".jpg"},
      {"{keyword} {md5}.{ext}", LongTitle(), "t", 2,
       LongTitle().substr(0, 183) + " " + md5 + " (2).jpg"},
      {"{md5}-{title}", "k", LongTitle(), 1, md5 + "-" + LongTitle().substr(0, 192)},
      // Two long fields share the room; a short one stays whole.
      {"{title}|{keyword}|{id}|{md5}.{ext}", LongTitle(), LongTitle(), 1,
       LongTitle().substr(0, 90) + "|" + LongTitle().substr(0, 90) + "|1234|" + md5 + ".jpg"},
      {"{title}|{keyword}|{id}|{md5}.{ext}", "k", LongTitle(), 1,
       LongTitle().substr(0, 180) + "|k|1234|" + md5 + ".jpg"},
      // The template's own text gives way once the fields are gone.
      {longText + "{title}{md5}.{ext}", "k", "t", 1, longText.substr(0, 190) + md5 + ".jpg"},
      // In a folder too: at most 255 bytes, the digest kept.
      {"{keyword} {md5}/{id}", LongTitle(), "t", 1,
       LongTitle().substr(0, 222) + " " + md5 + "/1234"},
  };
  for (const auto& c : cases) {
    fields.keyword = c.keyword;
    fields.title = c.title;
    const std::string path = Rendered(c.text, fields, c.count);
    EXPECT_EQ(path, c.path) << c.text << " (" << c.count << ")";
    EXPECT_TRUE(EndsOnCharacter(path));
    const std::string file = path.substr(path.rfind('/') + 1);
    EXPECT_LE(file.size(), kFileNameLimit) << c.text;
  }
}

TEST(NameTemplateTest, MalformedTemplatesAreRefusedWithTheReason) {
  const struct {
    std::string text;
    std::string reason;
  } cases[] = {
      {"", "the name template is empty"},
      {"{name}.png", "unknown field {name}"},
      {"{MD5}.png", "unknown field {MD5}"},
      {"{md5.png", "a \"{\" without its \"}\""},
      {"md5}.png", "a \"}\" without its \"{\""},
      {"/{md5}", "cannot start or end with \"/\""},
      {"{keyword}/", "cannot start or end with \"/\""},
      {"{keyword}//{md5}", "an empty folder (//)"},
      {"\xff{md5}", "not UTF-8"},
      {"{md5}\t.png", "holds a control character"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(NameTemplate::Parse(c.text, &error).has_value()) << c.text;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << ": " << error;
  }
}

TEST(MaterialNumberTest, DigitsOfTheLastPart) {
  const struct {
    std::string address;
    std::string number;
  } cases[] = {
      {"http://127.0.0.1:8710/sucai/1234.html", "1234"},
      {"http://host/banner/77.html", "77"},
      {"http://host/ycbeijing/5.html", "5"},
      {"http://host/12/page.html", ""},
      {"http://host/sucai/", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MaterialNumber(c.address), c.number) << c.address;
}

TEST(PictureFormatTest, TheMagicNumberTellsTheKind) {
  const struct {
    Bytes start;
    PictureFormat format;
  } cases[] = {
      {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0}, {"png", "image/png"}},
      {{0xFF, 0xD8, 0xFF, 0xE0}, {"jpg", "image/jpeg"}},
      {{'G', 'I', 'F', '8', '9', 'a'}, {"gif", "image/gif"}},
      {{'G', 'I', 'F', '8', '7', 'a'}, {"gif", "image/gif"}},
      {{'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'E', 'B', 'P', 'V', 'P', '8'}, {"webp", "image/webp"}},
      {{'B', 'M', 0x36, 0}, {"bmp", "image/bmp"}},
      {{'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'A', 'V', 'E'}, {"bin", "application/octet-stream"}},
      {{0x89, 'P', 'N', 'G'}, {"bin", "application/octet-stream"}},
      {{'G', 'I', 'F', '8', '8', 'a'}, {"bin", "application/octet-stream"}},
      {{}, {"bin", "application/octet-stream"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatOf(c.start), c.format) << c.format.extension;
  }
}

TEST(InfoRecordTest, EveryMemberOnItsLine) {
  PictureInfo info;
  info.keyword = "花";
  info.category = "element";
  info.page = 2;
  info.row = "7";
  info.title = "红\"花\"\\\n";
  info.material = "http://host/sucai/7.html";
  info.picture = "http://host/img/sucai/7.png";
  info.md5 = "0123456789abcdef0123456789abcdef";
  info.bytes = 4096;
  info.width = 640;
  info.height = 480;
  info.contentType = "image/png";
  // 2024-02-29 23:59:58 UTC, a leap day just before midnight.
  info.fetched = std::chrono::system_clock::time_point(std::chrono::seconds(1709251198)) +
                 std::chrono::milliseconds(900);
  EXPECT_EQ(InfoRecordText(info),
            "{\n"
            "  \"keyword\": \"花\",\n"
            "  \"category\": \"element\",\n"
            "  \"page\": 2,\n"
            "  \"row\": 7,\n"
            "  \"title\": \"红\\\"花\\\"\\\\\\u000a\",\n"
            "  \"material\": \"http://host/sucai/7.html\",\n"
            "  \"picture\": \"http://host/img/sucai/7.png\",\n"
            "  \"md5\": \"0123456789abcdef0123456789abcdef\",\n"
            "  \"bytes\": 4096,\n"
            "  \"width\": 640,\n"
            "  \"height\": 480,\n"
            "  \"content_type\": \"image/png\",\n"
            "  \"fetched\": \"2024-02-29T23:59:58Z\"\n"
            "}\n");
  info.row = "";
  EXPECT_NE(InfoRecordText(info).find("\"row\": \"\",\n"), std::string::npos);
}

}  // namespace
}  // namespace tuxia::batch
