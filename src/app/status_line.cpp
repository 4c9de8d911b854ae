/*
 * Draws the status line itself rather than through a label. paintEvent shows the report when there
 * is one and the handlers' text otherwise, stops the text short of the bar while the bar shows,
 * and cuts the middle of the text to fit. Text, report and the bar's visibility together decide
 * what is painted, the tooltip and the accessible name, and each setter refreshes the ones it can
 * change. The bar is a child widget that PlaceProgress puts at the right end whenever it is shown
 * and on each resize.
 */
#include "app/status_line.h"

#include <QPainter>
#include <QProgressBar>
#include <algorithm>

namespace tuxia {

using namespace Qt::StringLiterals;

namespace {

// The text starts where the list's left edge is.
constexpr int kIndent = 8;
constexpr int kProgressHeight = 20;

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QWidget(parent), progress_(new QProgressBar(this)) {
  setFocusPolicy(Qt::NoFocus);
  progress_->setObjectName(u"下载全部进度"_s);
  progress_->setAccessibleName(u"下载全部进度"_s);
  progress_->setFocusPolicy(Qt::NoFocus);
  progress_->setTextVisible(true);
  progress_->setAlignment(Qt::AlignCenter);
  progress_->hide();
  // With text_ and report_ both empty, this gives the bare label as the first accessible name.
  Announce();
}

QSize StatusLine::minimumSizeHint() const {
  return {2 * kIndent, std::max(kMinimumHeight, fontMetrics().height())};
}

void StatusLine::SetText(const QString& text) {
  SetCountingText(text);
  Announce();
}

void StatusLine::SetCountingText(const QString& text) {
  // Equal text returns early, so no repaint; counters ticking never call Announce here.
  if (text == text_) return;
  text_ = text;
  UpdateToolTip();
  update();
}

void StatusLine::ShowProgress(const QString& text, int done, int total) {
  report_.clear();
  // The range is at least 1, because Qt draws a busy bar when the range is 0 to 0. For total 0 the
  // range is 0..1 and the value 0; for done 5 of total 3 the value is clamped to 3.
  progress_->setRange(0, std::max(total, 1));
  progress_->setValue(std::clamp(done, 0, std::max(total, 1)));
  progress_->setFormat(text);
  PlaceProgress();
  progress_->show();
  UpdateToolTip();
  update();
}

void StatusLine::ShowReport(const QString& text) {
  report_ = text;
  progress_->hide();
  UpdateToolTip();
  Announce();
  update();
}

void StatusLine::DropReport() {
  if (report_.isEmpty()) return;
  report_.clear();
  UpdateToolTip();
  Announce();
  update();
}

// Qt tells assistive technology of each change of the name.
void StatusLine::Announce() {
  const QString& shown = report_.isEmpty() ? text_ : report_;
  setAccessibleName(shown.isEmpty() ? u"状态"_s : u"状态："_s + shown);
}

void StatusLine::UpdateToolTip() {
  // A report replaces the tooltip whole; otherwise the bar's text goes on a second line while the
  // bar shows.
  if (!report_.isEmpty()) return setToolTip(report_);
  setToolTip(!progress_->isHidden() ? text_ + u'\n' + progress_->format() : text_);
}

void StatusLine::PlaceProgress() {
  // At kMinimumHeight 24 the bar is 20 high at y 2; in an 800-wide line it starts at x 492 (800 −
  // 8 − 300).
  const int height = std::min(kProgressHeight, this->height() - 4);
  progress_->setGeometry(width() - kIndent - kProgressWidth, (this->height() - height) / 2,
                         kProgressWidth, height);
}

void StatusLine::resizeEvent(QResizeEvent*) { PlaceProgress(); }

void StatusLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QRect area = rect().adjusted(kIndent, 0, -kIndent, 0);
  const QString& text = report_.isEmpty() ? text_ : report_;
  // Leaves a kIndent gap before the bar; a report has the whole width because ShowReport hides the
  // bar.
  if (report_.isEmpty() && !progress_->isHidden()) area.setRight(progress_->x() - kIndent);
  const QString shown = fontMetrics().elidedText(text, Qt::ElideMiddle, area.width());
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

}  // namespace tuxia
