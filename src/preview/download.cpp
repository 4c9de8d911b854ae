#include "preview/download.h"

#include "platform/internet_client.h"

namespace tuxia {

Bytes HttpGetBytes(std::string_view address, int* httpStatus) {
  return platform::InternetGetBytes(address.substr(0, address.find('#')), httpStatus);
}

}  // namespace tuxia
