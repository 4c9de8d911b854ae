#pragma once
// What went wrong in a web request, in words for the status line.
#include <string>
#include <string_view>

#include "net/web_request.h"

namespace tuxia {

// Every parameter at its default, the status output written into `statusText`.
[[nodiscard]] inline WebRequestArgs StatusInto(std::string& statusText) {
  WebRequestArgs args;
  args.statusText = &statusText;
  return args;
}

// From the status output of a web request (GBK): empty when the exchange completed with status
// 200; the numbered error text ("711 发送请求失败!"); "服务器回答 " and the HTTP status for any
// other status; "请求没有完成" when the output was never written. UTF-8.
[[nodiscard]] std::string RequestTrouble(std::string_view statusText);

}  // namespace tuxia
