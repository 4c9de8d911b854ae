#include "app/main_window.h"

#include <QAbstractEventDispatcher>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QCursor>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "app/accessibility.h"
#include "app/busy_cursor.h"
#include "app/picture_box.h"
#include "app/report_list.h"
#include "app/status_line.h"
#include "platform/shell/shell.h"
#include "text/codepage.h"
#include "window/byte_size.h"

namespace tuxia {

using namespace Qt::StringLiterals;

namespace {

// Cells keep the GBK bytes they were given, so a read gives back exactly what was written even
// where the bytes are not valid GBK; the cell shows their conversion.
constexpr int kGbkRole = Qt::UserRole;

QString FromGbk(std::string_view gbk) { return QString::fromStdString(GbkToUtf8(gbk)); }

std::string ToGbk(const QString& text) { return Utf8ToGbk(text.toStdString()); }

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The mark of a row whose picture the library holds: a small green tick.
const QIcon& SavedMark() {
  static const QIcon mark = [] {
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x1e, 0x8c, 0x3a), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({QPointF(2, 6.5), QPointF(5, 9.5), QPointF(10, 2.5)}));
    return QIcon(pixmap);
  }();
  return mark;
}

// A radio button as opaque as the window's other controls, so that 单选框3 stays readable on a
// picture. It fills its background in its own paint: a child whose background Qt fills
// (autoFillBackground) is left unpainted on the first frames by Qt 6.4's Wayland plugin under
// client-side decorations, a hole showing the desktop until the pointer passes over it.
class OpaqueRadio final : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter(this).fillRect(rect(), palette().brush(backgroundRole()));
    QRadioButton::paintEvent(event);
  }
};

// The strip below the controls, down to the bottom of the client area.
constexpr int kStatusTop = 512;

template <typename Control>
Control* Place(Control* control, const QString& name, QRect rect) {
  control->setObjectName(name);
  control->setGeometry(rect);
  return control;
}

}  // namespace

QPoint PlaceWithin(QPoint place, QSize outer, QRect available) {
  const auto axis = [](int at, int length, int start, int room) {
    return length > room ? start : std::max(at, start);
  };
  return {axis(place.x(), outer.width(), available.left(), available.width()),
          axis(place.y(), outer.height(), available.top(), available.height())};
}

QSize ClientSizeWithin(QSize outer, QMargins frame, int minimumHeight) {
  const QSize client = outer.shrunkBy(frame);
  return {client.width(), std::max(client.height(), minimumHeight)};
}

MainWindow::MainWindow(std::string siteAddress, WindowHandlers handlers, QWidget* parent)
    : QWidget(parent), siteAddress_(std::move(siteAddress)), handlers_(std::move(handlers)) {
  InstallAccessibility();
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QString::fromStdString(siteAddress_) + u"图匣站素材下载"_s);
  move(PlaceWithin(kPlace, kOuterSize, screen()->availableGeometry()));
  setFixedSize(kOuterSize);
  BuildControls();
  WireEvents();
  previousProgressHook_ = platform::SetTransferProgressHook(
      [this](platform::TransferProgress progress) { OnTransferProgress(progress); });
  Run(handlers_.created);
}

MainWindow::~MainWindow() { platform::SetTransferProgressHook(std::move(previousProgressHook_)); }

void MainWindow::BuildControls() {
  // Created in this order so that 单选框3, which lies on the picture box, stays above it.
  list_ = Place(new ReportList(this), u"超级列表框1"_s, {8, 8, 288, 504});
  picture_ = Place(new PictureBox(this), u"图片框1"_s, {304, 8, 336, 424});
  wordArt_ = Place(new OpaqueRadio(u"艺术字"_s, this), u"单选框3"_s, {344, 384, 72, 24});
  element_ = Place(new OpaqueRadio(u"元素"_s, this), u"单选框1"_s, {312, 448, 64, 24});
  background_ = Place(new OpaqueRadio(u"背景"_s, this), u"单选框2"_s, {312, 480, 56, 32});
  keyword_ = Place(new QLineEdit(this), u"编辑框1"_s, {392, 440, 112, 32});
  pageNumber_ = Place(new QLineEdit(this), u"编辑框2"_s, {392, 480, 112, 32});
  search_ = Place(new QPushButton(u"搜索"_s, this), u"按钮1"_s, {528, 440, 72, 32});
  pageJump_ = Place(new QPushButton(u"跳页"_s, this), u"按钮2"_s, {528, 480, 72, 32});
  siteLabel_ = Place(new QLabel(u"图匣站"_s, this), u"标签1"_s, {616, 456, 16, 56});
  siteLabel_->setWordWrap(true);
  siteLabel_->setCursor(Qt::PointingHandCursor);
  siteLabel_->setToolTip(QString::fromStdString(siteAddress_));
  // What each control is, for assistive technology; the buttons say it with their texts.
  keyword_->setAccessibleName(u"关键词"_s);
  pageNumber_->setAccessibleName(u"页码"_s);
  list_->setAccessibleName(u"素材列表"_s);
  picture_->setAccessibleName(u"预览"_s);
  DescribePicture();
  status_ = new StatusLine(this);
  status_->setObjectName(u"状态栏1"_s);
  FitStatusLine();

  category_ = new QButtonGroup(this);
  for (QRadioButton* radio : {element_, background_, wordArt_}) {
    category_->addButton(radio);
    radio->setBackgroundRole(QPalette::Window);
  }
  element_->setChecked(true);

  menu_ = new QMenu(u"菜单"_s, this);
  menu_->setObjectName(u"菜单"_s);
  download_ = menu_->addAction(u"下载"_s);
  download_->setObjectName(u"下载"_s);
}

void MainWindow::WireEvents() {
  connect(search_, &QPushButton::clicked, this, [this] { RunBusy(handlers_.searchClicked); });
  connect(pageJump_, &QPushButton::clicked, this, [this] { RunBusy(handlers_.pageJumpClicked); });
  connect(list_, &ReportList::LeftClicked, this, [this] { RunBusy(handlers_.listClicked); });
  connect(list_, &ReportList::RightClicked, this, [this] { Run(handlers_.listRightClicked); });
  connect(list_, &ReportList::MenuKeyPressed, this, [this] { Run(handlers_.listMenuKey); });
  connect(download_, &QAction::triggered, this, [this] { RunBusy(handlers_.downloadChosen); });
  siteLabel_->installEventFilter(this);
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { NoteWhosePicture(); });
}

void MainWindow::Run(const WindowHandlers::Handler& handler) {
  if (handler) handler(*this);
}

void MainWindow::RunBusy(const WindowHandlers::Handler& handler) {
  if (!handler) return;
  BusyCursor busy;
  handler(*this);
  waitingFor_.clear();  // whatever it waited for is over
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windowHandle() && event->type() == QEvent::Expose) RedrawInNewFrame();
  if (watched == siteLabel_ && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    Run(handlers_.siteLabelPressed);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

bool MainWindow::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (!status_) return handled;  // the controls are still being built
  const QEvent::Type type = event->type();
  if (type == QEvent::WinIdChange && windowHandle()) windowHandle()->installEventFilter(this);
  if (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) FitOuterSize();
  if (type == QEvent::Resize) FitStatusLine();
  return handled;
}

// Qt's Wayland plugin adds the decorations it draws itself once the compositor asks for them,
// after the window's first frame, in a new buffer; of the window it then draws only what was
// waiting to be drawn. The rest is left a hole until something draws it again, even where the
// window was asked to draw itself whole, under a control that fills its own background (a list's
// viewport): the window and each control are drawn again in a new frame.
void MainWindow::RedrawInNewFrame() {
  const QMargins frame = windowHandle()->frameMargins();
  if (frame == drawnFrame_) return;
  drawnFrame_ = frame;
  update();
  for (QWidget* control : findChildren<QWidget*>()) control->update();
}

void MainWindow::FitStatusLine() {
  status_->setGeometry(0, kStatusTop, width(), std::max(0, height() - kStatusTop));
}

// The outer size holds the frame, which is known only once the window manager has framed the
// window; the client area is what the frame leaves. The status line is the window's only way to
// tell the user anything: where the frame leaves it less than one line, the window grows by what
// is missing rather than cut it off.
void MainWindow::FitOuterSize() {
  const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
  const int lowest = kStatusTop + status_->minimumSizeHint().height();
  const QSize client = ClientSizeWithin(kOuterSize, frame, lowest);
  if (size() != client) setFixedSize(client);
}

void MainWindow::DeleteAllRows() {
  pictureRow_ = -1;
  DescribePicture();
  list_->setRowCount(0);
  emit RowsChanged();
}

int MainWindow::RowCount() const { return list_->rowCount(); }

int MainWindow::AppendRow() {
  const int row = list_->rowCount();
  list_->insertRow(row);
  emit RowsChanged();
  return row;
}

void MainWindow::SetCellText(int row, int column, std::string_view text) {
  if (row < 0 || row >= list_->rowCount() || column < 0 || column >= list_->columnCount()) return;
  auto* item = new QTableWidgetItem(FromGbk(text));
  item->setData(kGbkRole, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
  list_->setItem(row, column, item);
}

std::string MainWindow::CellText(int row, int column) const {
  const QTableWidgetItem* item = list_->item(row, column);
  return item ? item->data(kGbkRole).toByteArray().toStdString() : std::string();
}

void MainWindow::SetRowMark(int row, const QString& path) {
  QTableWidgetItem* item = list_->item(row, kNumberColumn);
  if (!item) return;
  item->setData(Qt::DecorationRole, path.isEmpty() ? QVariant() : QVariant(SavedMark()));
  item->setData(Qt::ToolTipRole, path.isEmpty() ? QVariant() : QVariant(path));
}

QString MainWindow::RowMark(int row) const {
  const QTableWidgetItem* item = list_->item(row, kNumberColumn);
  return item ? item->data(Qt::ToolTipRole).toString() : QString();
}

int MainWindow::SelectedRow() const {
  const QModelIndexList selected = list_->selectionModel()->selectedIndexes();
  if (selected.isEmpty()) return -1;
  return std::ranges::min(selected, {}, &QModelIndex::row).row();
}

std::string MainWindow::EditText(EditBox box) const {
  return ToGbk((box == EditBox::Keyword ? keyword_ : pageNumber_)->text());
}

QRadioButton* MainWindow::Radio(RadioButton button) const {
  switch (button) {
    case RadioButton::Element:
      return element_;
    case RadioButton::Background:
      return background_;
    case RadioButton::WordArt:
      return wordArt_;
  }
  return nullptr;
}

int MainWindow::IsChecked(RadioButton button) const {
  const QRadioButton* radio = Radio(button);
  return radio && radio->isChecked() ? 1 : 0;
}

Bytes MainWindow::PictureBytes() const { return picture_->StoredBytes(); }

void MainWindow::SetPictureBytes(const Bytes& bytes) {
  picture_->SetBytes(bytes);
  // The handler has just read this row's cells: the picture is that row's.
  pictureRow_ = bytes.empty() ? -1 : SelectedRow();
  DescribePicture();
}

void MainWindow::DescribePicture() {
  const QSize size = picture_->PictureSize();
  if (size.isEmpty()) {
    picture_->setAccessibleDescription(u"没有显示图片"_s);
    return;
  }
  const QString whose =
      pictureRow_ < 0 ? u"之前列表的图片"_s
                      : u"第 %1 行「%2」的图片"_s.arg(FromGbk(CellText(pictureRow_, kNumberColumn)),
                                                      FromGbk(CellText(pictureRow_, kTitleColumn)));
  picture_->setAccessibleDescription(
      u"%1，%2 × %3 像素"_s.arg(whose).arg(size.width()).arg(size.height()));
}

void MainWindow::ShowWaiting(std::string_view what) {
  status_->DropReport();
  waitingFor_ = FromUtf8(what);
  waiting_.start();
  status_->SetText(waitingFor_);
}

void MainWindow::ShowStatus(std::string_view text) {
  status_->DropReport();
  waitingFor_.clear();
  lastStatus_ = FromUtf8(text);
  status_->SetText(lastStatus_);
}

QString MainWindow::WaitingText(platform::TransferProgress progress) const {
  QString text = waitingFor_;
  const qint64 seconds = waiting_.elapsed() / 1000;
  if (seconds > 0) text += u" %1 秒"_s.arg(seconds);
  if (progress.received > 0) {
    text += u" · "_s + FromUtf8(ByteSizeText(progress.received));
    if (progress.total > 0) text += u" / "_s + FromUtf8(ByteSizeText(progress.total));
  }
  return text;
}

void MainWindow::OnTransferProgress(platform::TransferProgress progress) {
  if (!waitingFor_.isEmpty()) status_->SetCountingText(WaitingText(progress));
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // The pass can use up the dispatcher's wake-up for the input it leaves waiting (the glib
  // dispatcher does); without a new one the next dispatch point would pass that input over.
  QCoreApplication::eventDispatcher()->wakeUp();
}

void MainWindow::NoteWhosePicture() {
  if (!waitingFor_.isEmpty()) return;  // the running handler tells its own story
  const int selected = SelectedRow();
  if (picture_->StoredBytes().empty() || selected < 0 || selected == pictureRow_) {
    status_->SetText(lastStatus_);
    return;
  }
  if (pictureRow_ < 0) {
    status_->SetText(u"显示的图片来自之前的列表；下载 保存的是这张图片"_s);
    return;
  }
  status_->SetText(u"显示的图片属于第 %1 行「%2」；下载 保存的是这张图片"_s.arg(
      FromGbk(CellText(pictureRow_, kNumberColumn)), FromGbk(CellText(pictureRow_, kTitleColumn))));
}

void MainWindow::PopupMenu(const QMenu& menu, std::optional<QPoint> at) {
  QMenu popup(this);
  popup.addActions(menu.actions());
  popup.exec(at.value_or(QCursor::pos() + QPoint(3, 3)));
}

void MainWindow::OnListRightClicked() { PopupMenu(*menu_); }

void MainWindow::OnListMenuKey() {
  const QModelIndex current = list_->currentIndex();
  const QRect row =
      current.isValid() ? list_->visualRect(list_->model()->index(current.row(), 0)) : QRect();
  const QPoint corner = row.isValid() ? row.bottomLeft() + QPoint(3, 1) : QPoint(3, 3);
  PopupMenu(*menu_, list_->viewport()->mapToGlobal(corner));
}

void MainWindow::OnSiteLabelPressed() { platform::OpenAddress(siteAddress_); }

}  // namespace tuxia
