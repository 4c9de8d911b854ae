#include "app/status_line.h"

#include <QPainter>
#include <algorithm>

namespace tuxia {
namespace {

// The text starts where the list's left edge is.
constexpr int kIndent = 8;

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

QSize StatusLine::minimumSizeHint() const {
  return {2 * kIndent, std::max(kMinimumHeight, fontMetrics().height())};
}

void StatusLine::SetText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  setToolTip(text_);
  update();
}

void StatusLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = rect().adjusted(kIndent, 0, -kIndent, 0);
  const QString shown = fontMetrics().elidedText(text_, Qt::ElideMiddle, area.width());
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

}  // namespace tuxia
