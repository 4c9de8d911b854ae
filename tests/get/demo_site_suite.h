#pragma once
// A test suite whose tests share one demo site process, started before the first test and
// stopped after the last.
#include <gtest/gtest.h>

#include "site_relay.h"

namespace tuxia::test {

class DemoSiteSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { demo = new DemoSiteProcess; }
  static void TearDownTestSuite() {
    delete demo;
    demo = nullptr;
  }

  inline static DemoSiteProcess* demo = nullptr;
};

}  // namespace tuxia::test
