// The downloader's workers in the test's process against the demo site behind the relay: a worker
// sends a material's requests over one connection, and decodes its picture once, with the decoded
// pixels counted in the memory budget.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "batch/downloader.h"
#include "batch/roads.h"
#include "get_fixture.h"
#include "net/site.h"
#include "platform/shell/image_check.h"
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

// Whatever the road brings, its bytes are decoded once, from the fetch to the judgement; a
// picture's decoded pixels are held in the budget beside its bytes.
TEST_F(WorkerTest, APictureIsDecodedOnceWithItsPixelsInTheBudget) {
  const std::vector<Material> elements = Materials(RadioButton::Element);
  const std::vector<Material> backgrounds = Materials(RadioButton::Background);
  ASSERT_FALSE(elements.empty());
  ASSERT_FALSE(backgrounds.empty());
  const struct {
    RadioButton category;
    const Material& material;
    bool picture;
  } cases[] = {
      {RadioButton::Element, elements[0], true},
      {RadioButton::Background, backgrounds[0], true},
      {RadioButton::Element, elements[1], false},
  };
  for (const auto& c : cases) {
    Pacer pacer(0);
    if (!c.picture) {
      const Picture first = FetchPicture(c.material, c.category, RetryPolicy{0}, pacer);
      ASSERT_TRUE(first.address.starts_with(relay->Root())) << first.address;
      relay->Answer(first.address.substr(relay->Root().size()), 200, "no picture at all");
    }
    MemoryBudget budget(kDefaultMemoryBudget);
    const std::size_t decodes = platform::ImageDecodesForTests();
    Picture picture;
    {
      MemoryClaim claim(budget);
      picture = FetchPicture(c.material, c.category, RetryPolicy{0}, pacer, &claim);
      DecodePicture(picture, &claim, HoldDecodeMemory(picture, claim));
    }
    EXPECT_EQ(platform::ImageDecodesForTests() - decodes, 1u) << picture.address;
    EXPECT_EQ(picture.failure.empty(), c.picture) << picture.failure;
    if (!c.picture) continue;
    const auto pixels = static_cast<std::size_t>(picture.size.width) * picture.size.height * 4;
    EXPECT_GT(pixels, 0u);
    EXPECT_GE(budget.Peak(), picture.bytes.size() + pixels) << picture.address;
    EXPECT_EQ(budget.Used(), 0u);
  }
}

}  // namespace
}  // namespace tuxia::test
