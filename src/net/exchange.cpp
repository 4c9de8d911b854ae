#include "net/exchange.h"

#include <algorithm>

#include "platform/buffer_growth.h"
#include "text/codepage.h"

namespace tuxia {

bool ReadBody(platform::HttpRequest& request, std::string& body, std::string& status,
              std::size_t limit) {
  for (;;) {
    std::size_t available = 0;
    if (!request.QueryDataAvailable(&available) || available < 1) return false;
    // One byte past the limit is enough to tell that the body goes on beyond it.
    const std::size_t wanted = std::min(available, limit + 1 - body.size());
    body.reserve(platform::GrownCapacity(body.capacity(), body.size() + wanted, limit + 1));
    std::size_t read = 0;
    const bool ok = request.ReadData(body, wanted, &read);
    const bool cut = ok && body.size() > limit;
    if (!ok || cut) {
      body.resize(std::min(body.size(), limit));
      status = Gbk("713 读取数据失败!");
      return cut;
    }
  }
}

}  // namespace tuxia
