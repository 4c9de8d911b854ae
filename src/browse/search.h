#pragma once
#include <string>
#include <string_view>

#include "window/controls.h"

namespace tuxia {

// The token that the last search left for the page jump (empty before any search).
[[nodiscard]] std::string& SearchToken();

// What the first search would otherwise do on the way: the HTTP client made ready and every
// category's patterns compiled into the thread's pattern cache. Sends nothing and touches no
// control; run on the GUI thread, which makes the requests.
void WarmUpSearch();

// The text of the category's radio button: 元素, 背景 or 艺术字 (UTF-8, for the status line).
[[nodiscard]] std::string_view CategoryTitle(RadioButton category);

// 按钮1 搜索: token for the keyword, then the first listing page of the checked category.
void OnSearchClicked(WindowControls& controls);
// 按钮2 跳页: page N of the last search for the checked category.
void OnPageJumpClicked(WindowControls& controls);

}  // namespace tuxia
