/*
 * Builds the demo site's HTML and JSON answers from fixed templates. Each public function gathers
 * ids, titles and page counts from the catalogue, fills a template's {{name}} marks with Fill, and
 * wraps the result in a Page with status and content type. Every page except the mobile one is
 * converted from UTF-8 to GBK at the end. TextOf supplies each category's label, picture folder
 * and item template, and Pager with PagePath builds a listing's page links.
 */
#include "pages.h"

#include <charconv>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "encoding.h"

namespace demo {
namespace {

using Fields = std::initializer_list<std::pair<std::string_view, std::string>>;

// The template with every "{{name}}" replaced by its field.
std::string Fill(std::string_view text, Fields fields) {
  std::string out(text);
  for (const auto& [name, value] : fields) {
    const std::string mark = "{{" + std::string(name) + "}}";
    // The search resumes after the value just inserted, so a value containing its own mark is not
    // expanded again. A later field's mark inside an earlier value is still replaced, and marks
    // with no field stay as they are.
    for (auto at = out.find(mark); at != std::string::npos;
         at = out.find(mark, at + value.size())) {
      out.replace(at, mark.size(), value);
    }
  }
  return out;
}

Page Gbk(std::string utf8, int status = 200) {
  // The body becomes GBK to match the charset that both the header and the templates' meta tag
  // announce.
  return {status, "text/html; charset=gbk", Utf8ToGbk(utf8)};
}

// Only the mobile page, whose template declares UTF-8, uses this.
Page Utf8(std::string utf8) { return {200, "text/html; charset=utf-8", std::move(utf8)}; }

// {{items}} and {{pager}} receive HTML that is already filled from the item templates and from
// Pager.
constexpr std::string_view kListingPage = R"html(<!DOCTYPE html>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gbk" />
<title>{{heading}}_{{kind}}免费下载 - 图匣站</title>
<meta name="keywords" content="{{heading}},{{kind}},图匣站" />
<link rel="stylesheet" type="text/css" href="/static/css/common.css" />
<script type="text/javascript">var SITE_URL = "http://{{host}}/"; var SEARCH_TOKEN = "{{token}}";</script>
</head>
<body>
<div class="header">
<a class="logo" href="/">图匣站</a>
<ul class="nav"><li><a href="/image/">免抠元素</a></li><li><a href="/tuku/">背景图库</a></li><li><a href="/yishuzi/">艺术字</a></li></ul>
</div>
<div class="crumbs"><a href="/">首页</a> &gt; {{kind}} &gt; {{heading}}</div>
<div class="result-tip">{{tip}}</div>
<ul class="list">
{{items}}</ul>
<div class="pager">{{pager}}</div>
<div class="footer"><p>图匣站 版权所有 &copy; 2026</p><p>本站素材仅供学习交流使用</p></div>
<script type="text/javascript">function page(type, id) { location.href = "/down/" + type + "/" + id; }</script>
</body>
</html>
)html";

// The picture address is /img/sucai/<id>.png, the variant PictureFile draws as a transparent PNG.
constexpr std::string_view kElementItem = R"html(<li class="pic-item">
<a class="pic-link" href="/sucai/{{id}}.html" target="_blank"><img class="lazy" src="/static/img/loading.gif" data-original="http://{{host}}/img/sucai/{{id}}.png" alt="{{title}}" title="{{title}}免抠素材" /></a>
<div class="pic-info"><span class="pic-size">{{size}}</span><a class="pic-down" href="javascript:;" onclick="page(7,{{id}})">透明PNG</a></div>
</li>
)html";

// Listings show the 240 px _s.jpg thumbnail; the full .jpg appears on the material page.
constexpr std::string_view kBackgroundItem = R"html(<li class="bg-item">
<a href="/banner/{{id}}.html" target="_blank"><img class="lazy" src="http://{{host}}/img/banner/{{id}}_s.jpg" title="{{title}}背景图片素材" width="100%" /></a>
<p class="bg-name">{{title}}</p>
<div class="bg-tool"><span class="bg-size">{{size}}</span><span class="collect" data="{{id}}" pictype="8" data-type="0">收藏</span></div>
</li>
)html";

constexpr std::string_view kWordArtItem = R"html(<li class="word-item">
<a href="/wordart/{{id}}.html" target="_blank"><img src="http://{{host}}/img/wordart/{{id}}.png" alt="{{title}}" title="{{title}}艺术字" /></a>
<div class="word-tag"><span class="fmt">透明PNG</span><span data="{{id}}" class="collect">收藏</span></div>
</li>
)html";

// {{picture}} is a file name within {{folder}}, e.g. 123456_view.jpg; the alternate links point at
// the mobile page of the same id.
constexpr std::string_view kMaterialPage = R"html(<!DOCTYPE html>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gbk" />
<title>{{title}}{{kind}} - 图匣站</title>
<link rel="alternate" href="http://{{host}}/m/{{folder}}/{{id}}.html" /><meta name="mobile-agent" content="format=html5;url=http://{{host}}/m/{{folder}}/{{id}}.html" />
<link rel="stylesheet" type="text/css" href="/static/css/detail.css" />
</head>
<body>
<div class="header"><a class="logo" href="/">图匣站</a></div>
<div class="detail">
<h1>{{title}}</h1>
<div class="detail-img"><img class="main-img" alt="{{title}}"  title="{{title}}" src="http://{{host}}/img/{{folder}}/{{picture}}" /></div>
<div class="detail-info"><p>编号：{{id}}</p><p>分类：{{kind}}</p><a class="btn-down" href="/down/{{id}}">立即下载</a></div>
</div>
<div class="footer">图匣站 版权所有</div>
</body>
</html>
)html";

// Here {{picture}} is a whole HTML fragment, either an image or a note, chosen by MobilePage.
constexpr std::string_view kMobilePage = R"html(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8" />
<meta name="viewport" content="width=device-width, initial-scale=1" />
<title>{{title}} - 图匣站手机版</title>
</head>
<body>
<header class="m-header"><a href="/">图匣站</a></header>
<div class="m-pic">{{picture}}</div>
<p class="m-title">{{title}}</p>
</body>
</html>
)html";

// Has no fields; MaterialPage sends it unchanged with status 404.
constexpr std::string_view kLostPage = R"html(<!DOCTYPE html>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gbk" />
<title>图匣站丢失页面</title>
</head>
<body>
<div class="lost"><h1>图匣站丢失页面</h1><p>您访问的背景素材已下架，可以在存档中查看。</p><a href="/">返回首页</a></div>
</body>
</html>
)html";

// The picture address has a processing suffix after .jpg, which the picture route in main matches
// separately from the file name.
constexpr std::string_view kFallbackPage = R"html(<!DOCTYPE html>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gbk" />
<title>{{title}}背景图片_存档 - 图匣站</title>
</head>
<body>
<div class="header"><a class="logo" href="/">图匣站</a></div>
<div class="img-l-box"><img src="http://{{host}}/img/ycbeijing/{{id}}.jpg/quality/90/unsharp/true/compress/true" alt="{{title}}" /></div>
<p class="note">原页面已下架，此为存档图片。</p>
</body>
</html>
)html";

// Its links open listings with the empty token, which show a default heading and three pages.
constexpr std::string_view kHomePage = R"html(<!DOCTYPE html>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gbk" />
<title>图匣站 - 免抠元素_背景图片_艺术字 (演示站)</title>
</head>
<body>
<h1>图匣站</h1>
<p>这是图匣站的演示站，运行在 http://{{host}}/ 上，供 tuxia-demo 使用。</p>
<ul><li><a href="/image/.html">热门免抠元素</a></li><li><a href="/tuku/.html">热门背景</a></li><li><a href="/yishuzi/.html">热门艺术字</a></li></ul>
</body>
</html>
)html";

struct CategoryText {
  std::string_view kind;
  std::string_view folder;
  std::string_view item;
};

CategoryText TextOf(Category category) {
  switch (category) {
    case Category::Element:
      return {"免抠元素", "sucai", kElementItem};
    case Category::Background:
      return {"背景图片", "banner", kBackgroundItem};
    case Category::WordArt:
      return {"艺术字", "wordart", kWordArtItem};
  }
  return {};
}

std::string PagePath(Category category, std::string_view token, int page) {
  const std::string t(token);
  const std::string p = std::to_string(page);
  // Element pages use the /sucai path and all others the /beijing one. For example, page 3 of
  // token T as a background is /beijing/T-0-default-0-8-0-0-0-0-3/.
  if (category == Category::Element) return "/sucai/0-default-0-0-" + t + "-0-" + p;
  return "/beijing/" + t + "-0-default-0-8-0-0-0-0-" + p + "/";
}

// Links to the other pages of the search: all of them when they are few, else the first, the
// last and those near the current one, as the site shows a long search; word art has a single
// page.
std::string Pager(Category category, std::string_view token, int current) {
  if (category == Category::WordArt) return {};
  const int pages = PageCount(token);
  std::string pager;
  for (int page = 1; page <= pages; ++page) {
    // With 20 pages and page 10 current, this gives 1 … 6–14 … 20. Page 2 is too far away, so it
    // adds the leading dots and jumps to 5, and the loop resumes at 6. Page 15 adds the trailing
    // dots and jumps to 19, so the loop resumes at the last page.
    if (pages > 10 && page != 1 && page != pages && std::abs(page - current) > 4) {
      if (page == 2 || page == current + 5) pager += "<span class=\"dots\">…</span>";
      // The jump lands one before the next page to show, because the for loop then adds one.
      page = page < current ? current - 5 : pages - 1;
      continue;
    }
    pager += page == current ? "<span class=\"current\">" + std::to_string(page) + "</span>"
                             : "<a href=\"" + PagePath(category, token, page) + "\">" +
                                   std::to_string(page) + "</a>";
  }
  return pager;
}

int PageNumber(std::string_view text) {
  int page = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), page);
  // Anything that is not a whole decimal number, e.g. "2x" or "", becomes page 0. Materials
  // answers page 0 with nothing, so the listing shows its no-result tip.
  return error == std::errc() && end == text.data() + text.size() ? page : 0;
}

}  // namespace

Page SearchAnswer(std::string_view gbkKeyword) {
  const std::string token = TokenFor(gbkKeyword);
  // An empty keyword yields an empty token and status 0. A token holds only letters and hex
  // digits, so it goes into the JSON without escaping.
  const std::string status = token.empty() ? "0" : "1";
  return {200, "application/json; charset=utf-8",
          R"({"status":)" + status + R"(,"res":")" + token + R"(","uid":"0","msg":"ok"})"};
}

Page ListingPage(Category category, std::string_view host, std::string_view token,
                 std::string_view pageText) {
  const CategoryText text = TextOf(category);
  const int page = PageNumber(pageText);
  const std::vector<Material> materials = Materials(category, token, page);
  std::string items;
  for (const Material& material : materials) {
    // The size is made up from the id: widths of 800 to 1400 and heights of 600 to 1000, e.g. id
    // 100,004 gives 1000x1000.
    const std::string size = std::to_string(800 + material.id % 7 * 100) + "x" +
                             std::to_string(600 + material.id % 5 * 100);
    items += Fill(text.item, {{"id", std::to_string(material.id)},
                              {"host", std::string(host)},
                              {"title", material.title},
                              {"size", size}});
  }
  const std::string keyword = KeywordOf(token);
  // A token this site never gave out, like the empty one, gets a default heading.
  const std::string heading = keyword.empty() ? "热门" : keyword;
  // In the small catalogue the total is this page's count times the page count, so it shifts
  // slightly between pages that hold 40 to 48 materials.
  const long total = LargeCatalogue() > 0 ? LargeCatalogue()
                                          : static_cast<long>(materials.size()) * PageCount(token);
  // A page past the last one, or an unreadable page number, gives no items and this tip.
  const std::string tip = materials.empty() ? "没有找到相关素材，换个关键词试试"
                                            : "为您找到 " + std::to_string(total) + " 个相关" +
                                                  std::string(text.kind) + "，当前第 " +
                                                  std::to_string(page) + " 页";
  return Gbk(Fill(kListingPage, {{"heading", heading},
                                 {"kind", std::string(text.kind)},
                                 {"host", std::string(host)},
                                 {"token", std::string(token)},
                                 {"tip", tip},
                                 {"items", items},
                                 {"pager", Pager(category, token, page)}}));
}

Page MaterialPage(Category category, std::string_view host, long id) {
  // A vanished background answers 404 with the lost page; its archive copy is served by
  // FallbackPage under /ycbeijing.
  if (category == Category::Background && IsVanished(id)) return Gbk(std::string(kLostPage), 404);
  const CategoryText text = TextOf(category);
  // Each suffix names a variant that PictureFile draws: the element on white as JPEG, the full
  // background, or the word art as PNG.
  const std::string picture = category == Category::Element      ? "_view.jpg"
                              : category == Category::Background ? ".jpg"
                                                                 : ".png";
  return Gbk(Fill(kMaterialPage, {{"title", TitleOf(category, id)},
                                  {"kind", std::string(text.kind)},
                                  {"host", std::string(host)},
                                  {"folder", std::string(text.folder)},
                                  {"id", std::to_string(id)},
                                  {"picture", std::to_string(id) + picture}}));
}

Page MobilePage(Category category, std::string_view host, long id) {
  const CategoryText text = TextOf(category);
  const std::string title = TitleOf(category, id);
  const std::string address = "http://" + std::string(host) + "/img/" + std::string(text.folder) +
                              "/" + std::to_string(id) +
                              (category == Category::Background ? ".jpg" : ".png");
  std::string picture;
  // Backgrounds carry alt and title on their image. An element that LacksMobilePicture picks gets
  // a note in place of the image, while word art always gets its image.
  if (category == Category::Background) {
    picture = "<img alt=\"" + title + "\" title=\"" + title + "\" src=\"" + address + "\" />";
  } else if (category == Category::WordArt || !LacksMobilePicture(id)) {
    picture = "<img src=\"" + address + "\" />";
  } else {
    picture = "<p>图片审核中，请在电脑版查看</p>";
  }
  return Utf8(Fill(kMobilePage, {{"title", title}, {"picture", picture}}));
}

Page FallbackPage(std::string_view host, long id) {
  // Shows the faded 720 px ycbeijing picture, with the title the background's material page would
  // carry.
  return Gbk(Fill(kFallbackPage, {{"title", TitleOf(Category::Background, id)},
                                  {"host", std::string(host)},
                                  {"id", std::to_string(id)}}));
}

Page HomePage(std::string_view host) { return Gbk(Fill(kHomePage, {{"host", std::string(host)}})); }

}  // namespace demo
