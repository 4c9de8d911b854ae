#pragma once
// 状态栏1: one line of text along the bottom of the window, in the window's font and colours,
// cut short with "…" where it is wider than the line (the whole text is its tooltip). It takes
// no focus and answers no input.
#include <QString>
#include <QWidget>

namespace tuxia {

class StatusLine : public QWidget {
  Q_OBJECT

 public:
  explicit StatusLine(QWidget* parent = nullptr);

  void SetText(const QString& text);
  [[nodiscard]] const QString& Text() const { return text_; }
  // Room for one line of its font, and never less than kMinimumHeight.
  [[nodiscard]] QSize minimumSizeHint() const override;

  static constexpr int kMinimumHeight = 24;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

}  // namespace tuxia
