#pragma once
// tuxia-get run as a child process against the demo site behind a recording relay, in a folder
// of the test's own, with a home that holds no configuration file of the user's.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "demo_site_suite.h"
#include "get_process.h"
#include "local_servers.h"
#include "site_relay.h"
#include "support/scratch_home.h"

namespace tuxia::test {

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The value of `key` in a JSON line of tuxia-get: a string (escapes undone) or a number.
inline std::string Field(const std::string& line, const std::string& key) {
  const std::string start = "\"" + key + "\":";
  std::size_t at = line.find(start);
  if (at == std::string::npos) return {};
  at += start.size();
  if (line[at] != '"') return line.substr(at, line.find_first_of(",}", at) - at);
  std::string value;
  for (++at; at < line.size() && line[at] != '"'; ++at) {
    if (line[at] == '\\') ++at;
    value += line[at];
  }
  return value;
}

// The pages that the element listing's page jumps among `targets` ask for, in order.
inline std::vector<int> JumpedPages(const std::vector<std::string>& targets) {
  static const std::regex jump("/sucai/0-default-0-0-[^/]*-0-([0-9]+)");
  std::vector<int> pages;
  for (const std::string& target : targets) {
    std::smatch match;
    if (std::regex_match(target, match, jump)) pages.push_back(std::stoi(match[1]));
  }
  return pages;
}

class SiteTest : public DemoSiteSuite {
 protected:
  void SetUp() override {
    ASSERT_FALSE(demo->Host().empty()) << "the demo site did not start";
    relay = std::make_unique<SiteRelay>(demo->Host());
  }

  // tuxia-get against the relay, run in the test's folder, killed after `limit`.
  GetRun Get(std::vector<std::string> arguments, const GetSetup& setup = {},
             std::chrono::milliseconds limit = std::chrono::minutes(5)) {
    arguments.insert(arguments.begin(), {"--site", relay->Root(), "--no-config"});
    return GetProcess(arguments, dir.path(), setup).Finish(limit);
  }

  ScratchHome home;
  std::unique_ptr<SiteRelay> relay;
  TempDir dir;
};

}  // namespace tuxia::test
