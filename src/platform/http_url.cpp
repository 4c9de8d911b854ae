/*
 * Splits http and https addresses into scheme, host, port, path and query, puts request targets on
 * the wire by percent-encoding byte by byte, and resolves redirect references with curl's URL
 * parser. HttpCrackUrl also feeds SameOrigin, and WireAddress runs only the part after the host
 * through WireTarget.
 */
#include "platform/http_url.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "platform/http_syntax.h"

namespace tuxia::platform {

bool HttpCrackUrl(std::string_view url, HttpUrlParts* parts) {
  const std::size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return false;
  const std::string_view scheme = url.substr(0, schemeEnd);
  HttpUrlParts result;
  if (EqualsIgnoringCase(scheme, "https")) {
    result.secure = true;
  } else if (!EqualsIgnoringCase(scheme, "http")) {
    return false;
  }
  std::string_view rest = url.substr(schemeEnd + 3);
  rest = rest.substr(0, rest.find('#'));
  const std::size_t authorityEnd = std::min(rest.find_first_of("/?"), rest.size());
  std::string_view authority = rest.substr(0, authorityEnd);
  // The last "@" ends any user information, so an "@" inside a password does not cut the host
  // short.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority = authority.substr(at + 1);
  }
  std::string_view host;
  std::string_view port;
  if (!SplitHostPort(authority, &host, &port)) return false;
  // The default goes in first, so an address with no port keeps 80 or 443.
  result.port = result.secure ? 443 : 80;
  if (!port.empty() && !ParsePort(port, &result.port)) return false;
  result.host = std::string(host);
  const std::string_view target = rest.substr(authorityEnd);
  // "/a?b=1" gives path "/a" and extra "?b=1"; with no target both stay empty.
  const std::size_t query = std::min(target.find('?'), target.size());
  result.path = std::string(target.substr(0, query));
  result.extra = std::string(target.substr(query));
  *parts = std::move(result);
  return true;
}

std::string WireTarget(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    // A space becomes "%20" and byte 0xE9 becomes "%E9"; "%" itself passes through, so escapes the
    // caller already wrote are not encoded twice.
    if (byte <= 0x20 || byte >= 0x7F) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

std::string WireAddress(std::string_view address) {
  const std::size_t schemeEnd = address.find("://");
  if (schemeEnd == std::string_view::npos) return std::string(address);
  // The search starts after "://" so that the scheme's own slashes are not taken as the target.
  const std::size_t target = std::min(address.find_first_of("/?#", schemeEnd + 3), address.size());
  return std::string(address.substr(0, target)) + WireTarget(address.substr(target));
}

std::string ResolveReference(const std::string& base, std::string_view reference) {
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  const std::string target(reference);
  char* resolved = nullptr;
  // An empty reference gives the empty result, not the base.
  if (!url || target.empty() ||
      curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, target.c_str(),
                   CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_PATH_AS_IS) != CURLUE_OK ||
      curl_url_get(url.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK) {
    return {};
  }
  std::string text(resolved);
  curl_free(resolved);
  return text;
}

bool SameOrigin(std::string_view a, std::string_view b) {
  HttpUrlParts first;
  HttpUrlParts second;
  return HttpCrackUrl(a, &first) && HttpCrackUrl(b, &second) && first.secure == second.secure &&
         EqualsIgnoringCase(first.host, second.host) && first.port == second.port;
}

}  // namespace tuxia::platform
