// The configuration file of tuxia-get: where it is looked for, how its lines read, what the
// command line overrides and which lines are refused, with file and line.
#include "get/config.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/scratch_home.h"

namespace tuxia::get {
namespace {

namespace fs = std::filesystem;

// Sets the variable, or unsets it for null.
void SetVariable(const char* name, const char* value) {
  // setenv with 1 overwrites any value already set.
  if (value == nullptr) {
    unsetenv(name);
  } else {
    setenv(name, value, 1);
  }
}

class ConfigTest : public ::testing::Test {
 protected:
  // `text` as the file at `path`, by default the file under XDG_CONFIG_HOME.
  [[nodiscard]] fs::path Write(const std::string& text, fs::path path = {}) const {
    // The default is the file under the XDG folder that ReadsTheFileOfXdgConfigHomeOrElseOfHome
    // names through XDG_CONFIG_HOME.
    if (path.empty()) path = home.Path() / "config" / "tuxia" / "tuxia-get.conf";
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // A parse that also reads a configuration file; tests compare it with ParseOptions, which reads
  // none, to see what a file adds.
  static ParsedOptions Parse(std::vector<std::string_view> arguments) {
    return ParseOptionsWithConfig(arguments);
  }

  test::ScratchHome home;
};

// Rows are XDG_CONFIG_HOME, HOME and the expected path: XDG_CONFIG_HOME counts only when it is
// set, non-empty and absolute; otherwise HOME/.config is used, and an unset or empty HOME gives an
// empty path.
TEST_F(ConfigTest, DefaultPathIsUnderXdgConfigHomeOrElseHome) {
  const struct {
    const char* xdg;
    const char* home;
    std::string path;
  } cases[] = {
      {"/x/conf", "/h", "/x/conf/tuxia/tuxia-get.conf"},
      {"", "/h", "/h/.config/tuxia/tuxia-get.conf"},
      {nullptr, "/h", "/h/.config/tuxia/tuxia-get.conf"},
      {"relative/conf", "/h", "/h/.config/tuxia/tuxia-get.conf"},
      {nullptr, "", ""},
      {"", nullptr, ""},
  };
  // Every row sets both variables, so no value carries over from the row before it.
  for (const auto& c : cases) {
    SetVariable("XDG_CONFIG_HOME", c.xdg);
    SetVariable("HOME", c.home);
    EXPECT_EQ(DefaultConfigPath(), c.path) << (c.xdg ? c.xdg : "(unset)");
  }
}

TEST_F(ConfigTest, ReadsTheFileOfXdgConfigHomeOrElseOfHome) {
  static_cast<void>(Write("jobs = 5\n"));
  // Two files with different jobs, so the value shows which one was read: 5 from the XDG folder,
  // and 7 from HOME/.config when XDG_CONFIG_HOME is unset, empty or the relative "config".
  static_cast<void>(Write("jobs = 7\n", home.Path() / ".config" / "tuxia" / "tuxia-get.conf"));
  const struct {
    std::optional<std::string> xdg;
    int jobs;
  } cases[] = {{(home.Path() / "config").string(), 5}, {std::nullopt, 7}, {"", 7}, {"config", 7}};
  for (const auto& c : cases) {
    SetVariable("XDG_CONFIG_HOME", c.xdg ? c.xdg->c_str() : nullptr);
    const ParsedOptions parsed = Parse({"x"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->jobs, c.jobs) << c.xdg.value_or("(unset)");
  }
}

// Each line gives what its option gives on the command line, with no table of its own.
TEST_F(ConfigTest, EveryOptionCanBeSetAsOnTheCommandLine) {
  const struct {
    std::string line;
    std::vector<std::string_view> arguments;
  } cases[] = {
      {"category = 背景", {"--category", "背景"}},
      {"pages = 2-3,5", {"--pages", "2-3,5"}},
      {"out = my pictures/", {"--out", "my pictures"}},
      {"out = a=b", {"--out", "a=b"}},
      {"jobs = 8", {"--jobs", "8"}},
      {"list = true", {"--list"}},
      {"json = yes", {"--json"}},
      {"quiet = on", {"--quiet"}},
      {"quiet = 1", {"--quiet"}},
      {"retries = 0", {"--retries", "0"}},
      {"rate = 2.5", {"--rate", "2.5"}},
      {"archive = done list.txt", {"--archive", "done list.txt"}},
      {"site = http://127.0.0.1:1/", {"--site", "http://127.0.0.1:1"}},
      {"json = false", {}},
      {"list = no", {}},
      {"quiet = off", {}},
      {"quiet = 0", {}},
      {"library = false", {"--no-library"}},
      {"library = true", {}},
      {"duplicates = skip", {"--duplicates", "skip"}},
  };
  // The options of a run with neither file nor arguments, against which each line's effect is
  // measured.
  const ParsedOptions plain = ParseOptions(std::vector<std::string_view>{"x"});
  for (const auto& c : cases) {
    // Each row overwrites the same default file, so one line at a time is in force.
    static_cast<void>(Write(c.line + "\n"));
    const ParsedOptions fromFile = Parse({"x"});
    std::vector<std::string_view> arguments = c.arguments;
    arguments.push_back("x");
    const ParsedOptions fromCommandLine = ParseOptions(arguments);
    ASSERT_TRUE(fromFile.options) << c.line << ": " << fromFile.error;
    ASSERT_TRUE(fromCommandLine.options) << c.line;
    EXPECT_EQ(*fromFile.options, *fromCommandLine.options) << c.line;
    // A line changes the options exactly when its command-line twin has arguments; "json = false"
    // and the other rows with none leave the defaults.
    EXPECT_EQ(*fromFile.options == *plain.options, c.arguments.empty()) << c.line;
  }
}

TEST_F(ConfigTest, TheCommandLineWins) {
  // The file sets six options and the command line overrides four of them.
  static_cast<void>(Write(
      "jobs = 8\njson = true\nquiet = yes\nlist = true\nout = from-file\ncategory = background\n"));
  const ParsedOptions parsed =
      Parse({"--jobs", "2", "--no-json", "--out=cli", "--no-quiet", "-q", "x"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->jobs, 2);
  EXPECT_FALSE(parsed.options->json);
  // --no-quiet and then -q: the later flag holds.
  EXPECT_TRUE(parsed.options->quiet);
  EXPECT_EQ(parsed.options->out, "cli");
  // What the command line leaves alone comes from the file.
  EXPECT_TRUE(parsed.options->list);
  EXPECT_EQ(parsed.options->category, RadioButton::Background);
}

TEST_F(ConfigTest, CommentsBlankLinesAndSpacesAreSkipped) {
  // Covers a comment line, an empty line, a whitespace-only line, tabs around '=', trailing spaces
  // before CRLF, '#' inside a value, no space after '=' and a last line without its end.
  static_cast<void>(Write(
      "# tuxia-get\n\n   \t\n  # jobs = 0\n\tjobs\t=\t3  \r\nout = a # b\r\nsite =http://h:1\n"
      "retries= 5"));
  const ParsedOptions parsed = Parse({"x"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->jobs, 3);
  // A '#' after the start of a value is part of the value, not a comment.
  EXPECT_EQ(parsed.options->out, "a # b");
  // The site address's host and port, "h:1", are what siteHost keeps.
  EXPECT_EQ(parsed.options->siteHost, "h:1");
  EXPECT_EQ(parsed.options->retries, 5);
}

TEST_F(ConfigTest, RefusedLinesNameTheFileAndTheLine) {
  // For each row: the file's text, the 1-based line that the error's "path:line: " start must
  // name, and a part of the message.
  const struct {
    std::string text;
    int line;
    std::string error;
  } cases[] = {
      {"jobs = 2\nbogus = 1\n", 2, "unknown option \"bogus\""},
      {"jobs = 0\n", 1, "--jobs takes a number from 1 to 16, not \"0\""},
      {"json = maybe\n", 1, "\"json\" takes true or false, not \"maybe\""},
      {"json =\n", 1, "\"json\" takes true or false, not \"\""},
      {"# jobs\n\njobs 4\n", 3, "expected \"option = value\""},
      {" = 4\n", 1, "expected \"option = value\""},
      {"category = icons\n", 1, "unknown category \"icons\""},
      {"out =\n", 1, "--out needs a folder"},
      {"list = true\r\nrate = fast\r\n", 2, "--rate takes a number"},
      {"no-json = true\n", 1, "unknown option \"no-json\""},
      {"--jobs = 2\n", 1, "unknown option \"--jobs\""},
      {"q = true\n", 1, "unknown option \"q\""},
      {"help = true\n", 1, "\"help\" belongs on the command line"},
      {"version = yes\n", 1, "\"version\" belongs on the command line"},
      {"config = other.conf\n", 1, "\"config\" belongs on the command line"},
      {"no-config = true\n", 1, "\"no-config\" belongs on the command line"},
      {"keyword = 花\n", 1, "\"keyword\" belongs on the command line"},
  };
  for (const auto& c : cases) {
    const fs::path path = Write(c.text);
    const ParsedOptions parsed = Parse({"x"});
    ASSERT_FALSE(parsed.options) << c.text;
    // rfind from position 0 returning 0 is a test for a prefix.
    EXPECT_EQ(parsed.error.rfind(path.string() + ":" + std::to_string(c.line) + ": ", 0), 0u)
        << parsed.error;
    EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
  }
  // A bad line is refused even when the command line gives its option.
  static_cast<void>(Write("jobs = 0\n"));
  // The command line's --jobs 2 does not stand in for the file's bad line.
  EXPECT_FALSE(Parse({"--jobs", "2", "x"}).options);
}

TEST_F(ConfigTest, ChosenFileNoFileAndMissingFiles) {
  const fs::path broken = Write("bogus = 1\n");
  const fs::path other = Write("jobs = 9\n", home.Path() / "other.conf");

  // --no-config passes over the broken default file; jobs then has its default of 4.
  const ParsedOptions none = Parse({"--no-config", "x"});
  ASSERT_TRUE(none.options) << none.error;
  EXPECT_EQ(none.options->jobs, 4);
  const ParsedOptions chosen = Parse({"--config", other.string(), "x"});
  ASSERT_TRUE(chosen.options) << chosen.error;
  EXPECT_EQ(chosen.options->jobs, 9);
  // This succeeds, so the broken default file is not read when --no-config comes last.
  EXPECT_TRUE(Parse({"--config", other.string(), "--no-config", "x"}).options);

  const std::string missing = (home.Path() / "missing.conf").string();
  // A file named by --config that cannot be read is an error, with the system's reason; /dev/zero
  // is refused as too large.
  EXPECT_EQ(Parse({"--config", missing, "x"}).error,
            "cannot read " + missing + ": No such file or directory");
  EXPECT_EQ(Parse({"--config", home.Path().string(), "x"}).error,
            "cannot read " + home.Path().string() + ": Is a directory");
  EXPECT_EQ(Parse({"--config", "/dev/zero", "x"}).error, "cannot read /dev/zero: File too large");

  // Help, version and the command line's own errors come before the file.
  EXPECT_TRUE(Parse({"--help"}).options);
  EXPECT_TRUE(Parse({"--version"}).options);
  EXPECT_EQ(Parse({"--jobs", "0", "x"}).error, "--jobs takes a number from 1 to 16, not \"0\"");
  EXPECT_NE(Parse({"x"}).error.find(broken.string() + ":1: "), std::string::npos);

  // A missing default file is no error.
  fs::remove(broken);
  const ParsedOptions plain = Parse({"x"});
  ASSERT_TRUE(plain.options) << plain.error;
  EXPECT_EQ(*plain.options, *ParseOptions(std::vector<std::string_view>{"x"}).options);
}

// One pair of matching quotes around a whole value is taken away; other quotes stay.
TEST_F(ConfigTest, QuotesAroundAWholeValueAreTakenAway) {
  // Each row: a quoted line and the arguments whose options it must equal.
  const struct {
    std::string line;
    std::vector<std::string_view> arguments;
  } cases[] = {
      {"name = \"{id}.{ext}\"", {"--name", "{id}.{ext}"}},
      {"name = '{id}.{ext}'", {"--name", "{id}.{ext}"}},
      {"out = \" my pictures \"", {"--out", " my pictures "}},
      {"out = \"\"a\"\"", {"--out", "\"a\""}},
      {"out = \"a\" and \"b\"", {"--out", "a\" and \"b"}},
      {"out = 'a\"", {"--out", "'a\""}},
      {"out = \"", {"--out", "\""}},
      {"out = it's", {"--out", "it's"}},
      {"jobs = \"8\"", {"--jobs", "8"}},
      {"json = 'yes'", {"--json"}},
  };
  for (const auto& c : cases) {
    static_cast<void>(Write(c.line + "\n"));
    const ParsedOptions fromFile = Parse({"x"});
    std::vector<std::string_view> arguments = c.arguments;
    arguments.push_back("x");
    const ParsedOptions fromCommandLine = ParseOptions(arguments);
    ASSERT_TRUE(fromFile.options) << c.line << ": " << fromFile.error;
    ASSERT_TRUE(fromCommandLine.options) << c.line;
    EXPECT_EQ(*fromFile.options, *fromCommandLine.options) << c.line;
  }
  // "" strips to an empty value, which --out refuses.
  static_cast<void>(Write("out = \"\"\n"));
  EXPECT_NE(Parse({"x"}).error.find(":1: --out needs a folder"), std::string::npos);
}

// A UTF-8 byte-order mark, as some editors write, before the first line.
TEST_F(ConfigTest, AByteOrderMarkAtTheStartIsSkipped) {
  // The three bytes of a UTF-8 byte-order mark before "jobs".
  static_cast<void>(Write("\xEF\xBB\xBFjobs = 6\n"));
  const ParsedOptions parsed = Parse({"x"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->jobs, 6);
  // Anywhere else it is no mark but part of the text.
  const fs::path path = Write("jobs = 6\n\xEF\xBB\xBFjobs = 6\n");
  EXPECT_EQ(Parse({"x"}).error, path.string() + ":2: unknown option \"\xEF\xBB\xBFjobs\"");
}

}  // namespace
}  // namespace tuxia::get
