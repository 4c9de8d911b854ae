/*
 * Drives the two buttons of the browse window. A search asks the site for a token for the keyword,
 * keeps it in one string for the process, and fills the list from the first listing page of each
 * checked category. A page jump builds the category's page address from that token and the typed
 * page number. Every fill goes through FillFrom, which shows a waiting text, fetches the page and
 * hands it to FillListing; ListingStatus then turns the result into the status line.
 */
#include "browse/search.h"

#include <array>
#include <string>
#include <string_view>

#include "browse/listing.h"
#include "net/request_trouble.h"
#include "net/site.h"
#include "net/web_request.h"
#include "platform/http_client.h"
#include "regex/regex_object.h"
#include "text/codepage.h"
#include "text/text.h"

namespace tuxia {
namespace {

struct FirstPage {
  RadioButton category;
  std::string_view pathPrefix;  // + token + ".html"
};
// Categories are checked, fetched and reported in this order.
constexpr std::array<FirstPage, 3> kFirstPages = {{
    {RadioButton::Element, "/image/"},
    {RadioButton::Background, "/tuku/"},
    {RadioButton::WordArt, "/yishuzi/"},
}};

std::string FirstPageAddress(std::string_view pathPrefix) {
  return SiteAddress(ConcatText({pathPrefix, SearchToken(), ".html"}));
}

// What filling the list from one listing page came to, for the status line.
struct Listing {
  RadioButton category;
  std::string page;     // the page number as the user sees it, UTF-8
  std::string trouble;  // of the listing request, empty when it completed with 200
  int rows = 0;
};

// Fetches one listing page and fills the (already emptied) list from it.
Listing FillFrom(std::string_view address, RadioButton category, std::string page,
                 RegexObject& regex, WindowControls& controls) {
  controls.ShowWaiting("正在读取" + std::string(CategoryTitle(category)) + "列表页…");
  std::string status;
  const std::string text = WebRequest(address, StatusInto(status));
  const int rows = FillListing(regex, text, RuleOf(category), controls);
  return {category, std::move(page), RequestTrouble(status), rows};
}

// The rows found, or why there are none: `earlier` is what went wrong before the listing page.
std::string ListingStatus(const Listing& listing, std::string_view earlier) {
  const std::string where =
      ConcatText({CategoryTitle(listing.category), " · 第 ", listing.page, " 页 · "});
  // Rows win over any trouble, for example 元素 · 第 1 页 · 24 条.
  if (listing.rows > 0) return where + std::to_string(listing.rows) + " 条";
  // Trouble from before the listing request explains an empty list ahead of the listing's own.
  if (!earlier.empty()) return std::string(earlier);
  if (!listing.trouble.empty()) return "列表页读取失败：" + listing.trouble;
  return where + "没有素材";
}

}  // namespace

std::string& SearchToken() {
  // Empty until OnSearchClicked sets it; both handlers read this same string.
  static std::string token;
  return token;
}

void WarmUpSearch() {
  platform::WarmHttpClient();
  RegexObject regex;
  for (const FirstPage& first : kFirstPages) {
    const CategoryRule& rule = RuleOf(first.category);
    // Compiling against empty text fills the pattern cache without matching anything.
    regex.Create(rule.titlePattern, {});
    regex.Create(rule.itemPattern, {});
  }
}

void OnSearchClicked(WindowControls& controls) {
  RegexObject regex;
  controls.DeleteAllRows();
  const std::string keyword = controls.EditText(EditBox::Keyword);
  const std::string encoded = UrlEncode(keyword);
  const std::string address = SiteAddress(ConcatText(
      {"/index.php?m=search&a=pinYin&keyword=", encoded, "&stype=5&drawingz=undefined"}));
  controls.ShowWaiting("正在搜索…");
  std::string status;
  // The whole reply lands in the token first and is then narrowed to what lies between res":" and
  // ","uid"; an empty result is reported below as a missing token.
  SearchToken() = WebRequest(address, StatusInto(status));
  SearchToken() = TextBetween(SearchToken(), "res\":\"", "\",\"uid\"");
  std::string trouble = RequestTrouble(status);
  // A missing token is blamed on the reply only when the request itself went through.
  if (trouble.empty() && SearchToken().empty()) trouble = "站点的回答里没有搜索标记";
  if (!trouble.empty()) trouble = "搜索失败：" + trouble;
  // The listings are fetched even after a failed search; that failure then stands in the status
  // line of any that come back empty.
  for (const FirstPage& first : kFirstPages) {
    if (controls.IsChecked(first.category) != 1) continue;
    const Listing listing =
        FillFrom(FirstPageAddress(first.pathPrefix), first.category, "1", regex, controls);
    controls.ShowStatus(ListingStatus(listing, trouble));
  }
}

void OnPageJumpClicked(WindowControls& controls) {
  RegexObject regex;
  controls.DeleteAllRows();
  // Without a token the requests are still made, and this text explains the empty list.
  const std::string trouble = SearchToken().empty() ? "没有搜索标记：请先搜索" : "";
  if (controls.IsChecked(RadioButton::Element) == 1) {
    // The page number goes into the address as typed, and into the status line converted from GBK
    // to UTF-8.
    const std::string page = controls.EditText(EditBox::PageNumber);
    const std::string address =
        SiteAddress(ConcatText({"/sucai/0-default-0-0-", SearchToken(), "-0-", page}));
    const Listing listing =
        FillFrom(address, RadioButton::Element, GbkToUtf8(page), regex, controls);
    controls.ShowStatus(ListingStatus(listing, trouble));
  }
  if (controls.IsChecked(RadioButton::Background) == 1) {
    const std::string page = controls.EditText(EditBox::PageNumber);
    const std::string address =
        SiteAddress(ConcatText({"/beijing/", SearchToken(), "-0-default-0-8-0-0-0-0-", page, "/"}));
    const Listing listing =
        FillFrom(address, RadioButton::Background, GbkToUtf8(page), regex, controls);
    controls.ShowStatus(ListingStatus(listing, trouble));
  }
  // The site numbers no pages of word art: its first listing page of the search stands in.
  if (controls.IsChecked(RadioButton::WordArt) == 1) {
    const Listing listing =
        FillFrom(FirstPageAddress("/yishuzi/"), RadioButton::WordArt, "1", regex, controls);
    controls.ShowStatus(ListingStatus(listing, trouble));
  }
}

// Element is the fallback for any other value.
std::string_view CategoryTitle(RadioButton category) {
  switch (category) {
    case RadioButton::Background:
      return "背景";
    case RadioButton::WordArt:
      return "艺术字";
    case RadioButton::Element:
      break;
  }
  return "元素";
}

}  // namespace tuxia
