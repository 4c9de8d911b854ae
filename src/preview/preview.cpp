#include "preview/preview.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "net/request_trouble.h"
#include "net/site.h"
#include "net/web_request.h"
#include "platform/shell/image_check.h"
#include "platform/shell/shell.h"
#include "platform/transfer_watch.h"
#include "preview/download.h"
#include "preview/save.h"
#include "text/codepage.h"
#include "text/text.h"
#include "window/byte_size.h"

namespace tuxia {
namespace {

constexpr std::string_view kAlternateLeft = "<link rel=\"alternate\" href=\"";
constexpr std::string_view kAlternateRight = "\" /><meta name=\"";
constexpr std::string_view kImageEnd = "\" /></div>";
constexpr std::string_view kElementImageLeft = "\"><img src=\"";
constexpr std::string_view kFallbackImageLeft = "<div class=\"img-l-box\"><img src=\"";
constexpr std::string_view kFallbackImageRight = "/quality/90/unsharp/true/compress/true\" alt=\"";

// What the site shows in place of a background that no longer exists.
const std::string& MissingPageMarker() {
  static const std::string marker = Gbk("图匣站丢失页面");
  return marker;
}

// Cells of the row selected at this moment: a nested click may have moved the selection since
// the last access, and the preview follows it.
std::string Cell(const WindowControls& controls, int column) {
  return controls.CellText(controls.SelectedRow(), column);
}

void SetCell(WindowControls& controls, int column, std::string_view text) {
  controls.SetCellText(controls.SelectedRow(), column, text);
}

// What a preview came to, for the status line.
struct PictureOutcome {
  std::string pageTrouble;  // of the material page's request
  bool imageAddressFound = false;
  long imageStatus = 0;  // 0: no answer, or a body that broke off
};

std::string PictureStatus(const WindowControls& controls, const Bytes& picture,
                          const PictureOutcome& outcome) {
  const int row = controls.SelectedRow();
  if (row < 0) return "没有选中的行，图片已清空";
  const std::string label =
      ConcatText({"第 ", GbkToUtf8(controls.CellText(row, kNumberColumn)), " 行「",
                  GbkToUtf8(controls.CellText(row, kTitleColumn)), "」"});
  if (const auto size = platform::DecodedImageSize(picture)) {
    return ConcatText({label, " · ", std::to_string(size->width), "×", std::to_string(size->height),
                       " · ", ByteSizeText(picture.size())});
  }
  if (outcome.imageStatus != 0 && outcome.imageStatus != 200) {
    return label + "：图片服务器回答 " + std::to_string(outcome.imageStatus);
  }
  if (!picture.empty()) return label + "：不是图片（" + ByteSizeText(picture.size()) + "）";
  if (!outcome.pageTrouble.empty()) return label + "：素材页读取失败：" + outcome.pageTrouble;
  if (!outcome.imageAddressFound) return label + "：素材页里没有图片地址";
  if (outcome.imageStatus == 0) return label + "：图片下载失败，服务器没有回答";
  return label + "：图片是空的";
}

// The material page of the selected row; its request's trouble goes to `outcome`.
std::string MaterialPage(WindowControls& controls, PictureOutcome& outcome) {
  controls.ShowWaiting("正在读取素材页…");
  std::string status;
  std::string page = WebRequest(Cell(controls, kPageColumn), StatusInto(status));
  outcome.pageTrouble = RequestTrouble(status);
  return page;
}

// Downloads the picture into the picture box and tells what came of it.
void ShowPicture(WindowControls& controls, std::string_view address, PictureOutcome outcome) {
  outcome.imageAddressFound = !address.empty();
  controls.ShowWaiting("正在下载图片…");
  const platform::StatusWatch download;
  Bytes picture = HttpGetBytes(address);
  outcome.imageStatus = download.Status();
  // The status decodes the picture: a window without a status line leaves that to its caller.
  if (!controls.HasStatusLine()) return controls.MovePictureBytes(std::move(picture));
  const std::string status = PictureStatus(controls, picture, outcome);
  controls.MovePictureBytes(std::move(picture));
  controls.ShowStatus(status);
}

void PreviewElement(WindowControls& controls) {
  PictureOutcome outcome;
  const std::string page = MaterialPage(controls, outcome);
  const std::string alternate = TextBetween(page, kAlternateLeft, kAlternateRight);
  SetCell(controls, kLinkColumn, alternate);
  controls.ShowWaiting("正在读取图片页…");
  const std::string alternatePage = WebRequest(alternate);
  std::string image = TextBetween(alternatePage, kElementImageLeft, kImageEnd);
  if (image.empty()) {
    const std::string titled =
        ConcatText({"\"  title=\"", Cell(controls, kTitleColumn), "\" src=\""});
    image = TextBetween(page, titled, kImageEnd);
  }
  ShowPicture(controls, image, outcome);
}

void PreviewBackground(WindowControls& controls) {
  const std::string fallbackBase = SiteAddress("/ycbeijing/");
  PictureOutcome outcome;
  std::string page = MaterialPage(controls, outcome);
  if (FindText(page, MissingPageMarker()) != -1) {
    const std::string name = TextAfterLast(Cell(controls, kPageColumn), "/");
    SetCell(controls, kPageColumn, ConcatText({fallbackBase, name}));
    page = MaterialPage(controls, outcome);
  }
  std::string link = TextBetween(page, kAlternateLeft, kAlternateRight);
  if (FindText(Cell(controls, kPageColumn), fallbackBase) != -1) {
    link = TextBetween(page, kFallbackImageLeft, kFallbackImageRight);
  }
  SetCell(controls, kLinkColumn, link);
  controls.ShowWaiting("正在读取图片页…");
  // The alternate pages of backgrounds are UTF-8, whatever they declare.
  const std::string linkPage = Utf8ToGbk(BytesToText(HttpGetBytes(link)));
  const std::string titled = ConcatText({Cell(controls, kTitleColumn), "\" src=\""});
  const std::string image = TextBetween(linkPage, titled, kImageEnd);
  ShowPicture(controls, image.empty() ? link : image, outcome);
}

// Why nothing was saved in `folder` (the desktop, or the current folder when it has none).
std::string SaveTrouble(const std::string& folder, const std::string& path, std::size_t size) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path where = folder.empty() ? fs::current_path(error) : fs::path(folder);
  // Without its closing "/", so that a file in the folder's place is seen as one.
  if (!where.has_filename()) where = where.parent_path();
  if (!fs::exists(where, error)) return "没有保存：桌面文件夹不存在（" + where.string() + "）";
  if (!fs::is_directory(where, error) || access(where.c_str(), W_OK) != 0) {
    return "没有保存：桌面文件夹不可写（" + where.string() + "）";
  }
  struct statvfs space {};
  if (statvfs(where.c_str(), &space) == 0 &&
      static_cast<std::uintmax_t>(space.f_bavail) * space.f_frsize <= size) {
    return "没有保存：磁盘已满（" + where.string() + "）";
  }
  return "没有保存：写入失败（" + path + "）";
}

// What the desktop held under a picture's name before the picture was saved there.
enum class Held { Nothing, SamePicture, OtherBytes };

Held HeldUnder(const std::string& path, const Bytes& picture) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return Held::Nothing;
  // The name is the digest of what was saved, but the user may have edited the file since.
  return FileHoldsBytes(path, picture) ? Held::SamePicture : Held::OtherBytes;
}

std::string SavedStatus(Held held, const std::string& path) {
  if (held == Held::SamePicture) return "桌面上已有同一张图片：" + path;
  if (held == Held::OtherBytes) return "已替换桌面上的同名文件：" + path;
  return "已保存到 " + path;
}

std::string ShownPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.string();
}

}  // namespace

void OnListClicked(WindowControls& controls) {
  if (controls.IsChecked(RadioButton::Element) == 1) PreviewElement(controls);
  if (controls.IsChecked(RadioButton::Background) == 1) PreviewBackground(controls);
  // 艺术字 has no preview.
  if (controls.IsChecked(RadioButton::WordArt) == 1) controls.ShowStatus("艺术字没有预览");
}

void OnDownloadChosen(WindowControls& controls) {
  const std::string folder = platform::DesktopFolderPath();
  const Bytes picture = controls.PictureBytes();
  // Nothing to save, or something no viewer could open: no junk ".png" on the desktop.
  if (picture.empty()) return controls.ShowStatus("没有保存：没有显示图片");
  if (!platform::DecodesAsImage(picture)) return controls.ShowStatus("没有保存：图片无法解码");
  const std::string digest = Md5Hex(picture);
  if (digest.empty()) return controls.ShowStatus("没有保存：算不出图片的摘要");
  const std::string path = ConcatText({folder, digest, ".png"});
  const Held held = HeldUnder(path, picture);
  // The box is read afresh for the write: once for the name, once for the bytes written.
  if (!WriteFileBytes(path, {controls.PictureBytes()})) {
    return controls.ShowStatus(SaveTrouble(folder, path, picture.size()));
  }
  controls.ShowStatus(SavedStatus(held, ShownPath(path)));
}

}  // namespace tuxia
