#pragma once
// 状态栏1: one line of text along the bottom of the window, in the window's font and colours,
// cut short with "…" where it is wider than the line (the whole text is its tooltip). It takes
// no focus and answers no input. A batch download has a part of its own: while it runs, a
// progress bar with its short text at the right end, the handlers' text keeping the rest; once
// it ends, its report across the whole line until the window says something new. Assistive
// technology hears each new text (the report while there is one) as the line's accessible name,
// "状态：" and the text, whose every change is announced; the bar tells its own value.
#include <QString>
#include <QWidget>

class QProgressBar;

namespace tuxia {

class StatusLine : public QWidget {
  Q_OBJECT

 public:
  explicit StatusLine(QWidget* parent = nullptr);

  // The handlers' text.
  void SetText(const QString& text);
  // The handlers' text with its counters (waiting time, bytes) moved on: shown, and announced
  // no more often than the text itself changes.
  void SetCountingText(const QString& text);
  [[nodiscard]] const QString& Text() const { return text_; }
  // The bar at the right end, `done` of `total`, with `text` in it.
  void ShowProgress(const QString& text, int done, int total);
  // In place of the bar and over the handlers' text, until DropReport.
  void ShowReport(const QString& text);
  void DropReport();
  [[nodiscard]] const QString& Report() const { return report_; }
  // Room for one line of its font, and never less than kMinimumHeight.
  [[nodiscard]] QSize minimumSizeHint() const override;

  static constexpr int kMinimumHeight = 24;
  // The bar's width: room for "下载全部 42/42 · 已保存 40 · 已有 1 · 失败 1" in the window's font.
  static constexpr int kProgressWidth = 300;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlaceProgress();
  void UpdateToolTip();
  void Announce();

  QString text_;
  QString report_;
  QProgressBar* progress_ = nullptr;
};

}  // namespace tuxia
