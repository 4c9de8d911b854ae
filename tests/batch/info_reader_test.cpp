// Reading back the record beside a picture: what InfoRecordText writes comes back whole, and
// anything that is not such a record gives nothing.
#include "batch/info_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tuxia::batch {
namespace {

// Holds a quote, a backslash, a tab and a control byte in the title, so the round trip must carry
// each unchanged.
PictureInfo Sample() {
  PictureInfo info;
  info.keyword = "花";
  info.category = "元素";
  info.page = 3;
  info.row = "17";
  info.title = "红\"花\"\\朵\t\x01 end";
  info.material = "http://www.example.com/sucai/1.html";
  info.picture = "http://img.example.com/1.jpg";
  info.md5 = "5d41402abc4b2a76b9719d911017c592";
  info.bytes = 40000;
  info.width = 640;
  info.height = 480;
  info.contentType = "image/jpeg";
  info.fetched = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
  return info;
}

TEST(InfoReaderTest, WhatIsWrittenIsReadBack) {
  const PictureInfo written = Sample();
  // The text InfoRecordText makes goes straight into ReadInfoRecord, so each field below must
  // survive both together.
  const auto read = ReadInfoRecord(InfoRecordText(written));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->keyword, written.keyword);
  EXPECT_EQ(read->category, written.category);
  EXPECT_EQ(read->page, 3);
  EXPECT_EQ(read->row, "17");
  EXPECT_EQ(read->title, written.title);
  EXPECT_EQ(read->material, written.material);
  EXPECT_EQ(read->picture, written.picture);
  EXPECT_EQ(read->md5, written.md5);
  EXPECT_EQ(read->bytes, 40000U);
  EXPECT_EQ(read->width, 640);
  EXPECT_EQ(read->height, 480);
  EXPECT_EQ(read->contentType, "image/jpeg");
  EXPECT_EQ(read->fetched, written.fetched);
}

TEST(InfoReaderTest, EscapesAndUnknownMembersAreRead) {
  // A high and a low surrogate escape must join into one character, and unknown members of any
  // type are skipped, not refused.
  const auto read = ReadInfoRecord(
      R"( {"title": "\u7ea2\ud83c\udf39\/\n", "extra": 1.5e3, "flag": true, "keyword": ""} )");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->title, "红🌹/\n");
  EXPECT_EQ(read->keyword, "");
  // Fields absent from the text keep their defaults: page zero and fetched at the clock's epoch.
  EXPECT_EQ(read->page, 0);
  EXPECT_EQ(read->fetched.time_since_epoch().count(), 0);
}

TEST(InfoReaderTest, AnythingElseGivesNothing) {
  const std::vector<std::string> bad = {
      "",
      "[]",
      "{",
      "{\"title\": \"cut",
      "{\"title\" \"x\"}",
      "{\"title\": \"x\",}",
      "{\"title\": {\"nested\": 1}}",
      "{\"title\": [1]}",
      "{\"title\": \"x\"} trailing",
      "{\"title\": \"\\q\"}",
      "{\"title\": \"\\ud800\"}",
      "{\"title\": \"\\udc00\"}",
      "{\"title\": \"\\u12\"}",
      "{\"title\": \"line\nbreak\"}",
      "{title: \"x\"}",
  };
  // Streaming the text into the message shows which case was wrongly accepted.
  for (const std::string& text : bad) EXPECT_FALSE(ReadInfoRecord(text).has_value()) << text;
}

}  // namespace
}  // namespace tuxia::batch
