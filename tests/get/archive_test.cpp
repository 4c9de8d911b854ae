// The archive of done materials as a user may have left or edited it.
#include "get/archive.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "local_servers.h"

namespace tuxia::get {
namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// CRLF line ends, an empty line and a last line without its end: every address is read, and the
// next one added starts a line of its own.
TEST(ArchiveTest, ReadsAnEditedFileAndAppendsWholeLines) {
  test::TempDir dir;
  const std::string path = dir.File("done.txt");
  std::ofstream(path, std::ios::binary) << "http://a/1\r\n\nhttp://a/2";
  std::string error;
  {
    Archive archive;
    ASSERT_TRUE(archive.Open(path, &error)) << error;
    EXPECT_TRUE(archive.Holds("http://a/1"));
    EXPECT_TRUE(archive.Holds("http://a/2"));
    EXPECT_FALSE(archive.Holds(""));
    EXPECT_FALSE(archive.Holds("http://a/3"));
    ASSERT_TRUE(archive.Add("http://a/3", &error)) << error;
    EXPECT_TRUE(archive.Holds("http://a/3"));
  }
  EXPECT_EQ(FileText(path), "http://a/1\r\n\nhttp://a/2\nhttp://a/3\n");
  Archive reread;
  ASSERT_TRUE(reread.Open(path, &error)) << error;
  EXPECT_TRUE(reread.Holds("http://a/2"));
  EXPECT_TRUE(reread.Holds("http://a/3"));
}

TEST(ArchiveTest, AnArchiveThatCannotBeMadeIsAnError) {
  test::TempDir dir;
  const std::string path = dir.File("missing/done.txt");
  Archive archive;
  std::string error;
  EXPECT_FALSE(archive.Open(path, &error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
}

}  // namespace
}  // namespace tuxia::get
