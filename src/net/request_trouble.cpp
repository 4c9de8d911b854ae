#include "net/request_trouble.h"

#include "text/codepage.h"

namespace tuxia {
namespace {

// The three digits the status begins with, -1 when it begins otherwise.
int LeadingCode(std::string_view status) {
  if (status.size() < 3) return -1;
  int code = 0;
  for (const char digit : status.substr(0, 3)) {
    if (digit < '0' || digit > '9') return -1;
    code = code * 10 + (digit - '0');
  }
  return code;
}

}  // namespace

std::string RequestTrouble(std::string_view statusText) {
  if (statusText.empty()) return "请求没有完成";
  const int code = LeadingCode(statusText);
  if (code == 200) return {};
  // The exchange's own failures are numbered from 700; HTTP statuses stay below.
  if (code >= 700) return GbkToUtf8(statusText);
  return "服务器回答 " + GbkToUtf8(statusText);
}

}  // namespace tuxia
