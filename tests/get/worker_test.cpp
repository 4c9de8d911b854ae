// The downloader's workers in the test's process against the demo site behind the relay: a worker
// sends a material's requests over one connection.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "batch/downloader.h"
#include "batch/roads.h"
#include "get_fixture.h"
#include "net/site.h"
#include "text/codepage.h"

namespace tuxia::test {
namespace {

using namespace batch;

class SavedCount : public MaterialSink {
 public:
  void Done(const MaterialReport& report) override { saved += report.outcome == Outcome::kSaved; }
  std::atomic<int> saved = 0;
};

class WorkerTest : public SiteTest {
 protected:
  // The materials of the first listing page of 花 in `category`.
  std::vector<Material> Materials(RadioButton category) {
    SetSiteHost(relay->Host());
    Pacer pacer(0);
    return SearchListing(Gbk("花"), category, {}, pacer).materials;
  }
};

// The pages' requests keep their connection open, and the picture's download goes out on it: a
// material costs one connection however many jobs share the work.
TEST_F(WorkerTest, AMaterialsRequestsShareOneConnection) {
  for (const int jobs : {1, 3}) {
    std::vector<Material> materials = Materials(RadioButton::Element);
    ASSERT_GE(materials.size(), 12u);
    materials.resize(12);
    relay->ClearRequests();
    const int before = relay->Connections();
    {
      Pacer pacer(0);
      PictureStore store(dir.path());
      SavedCount sink;
      Downloader downloader(jobs, RadioButton::Element, RetryPolicy{0}, pacer, store, sink);
      for (const Material& material : materials) downloader.Add(material);
      downloader.Finish();
      EXPECT_EQ(sink.saved, 12) << jobs;
    }
    EXPECT_EQ(relay->Requests().size(), 36u) << jobs;
    EXPECT_LE(relay->Connections() - before, 12) << jobs;
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir.path());
  }
}

}  // namespace
}  // namespace tuxia::test
