// The yardsticks of the start-up benchmark: a bare Qt 6 Widgets program with the program's
// window and controls (same places, texts, style and font, a white picture box, the popup menu
// built but not shown) and nothing else: no skin, no handlers, no calls into the web, regex,
// emulator or digest libraries. Built once without those libraries (the bare window) and once
// with them loaded (the library floor). Like the program, it prints "exposed <process CPU
// microseconds>" when its window is first exposed.
#include <time.h>

#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QWindow>
#include <cstdio>

namespace {

using namespace Qt::StringLiterals;

template <typename Control>
Control* Place(Control* control, QRect rect) {
  control->setGeometry(rect);
  return control;
}

QTableWidget* MakeList(QWidget* parent) {
  auto* list = Place(new QTableWidget(0, 4, parent), {8, 8, 288, 504});
  list->setHorizontalHeaderLabels({u"序"_s, u"标题"_s, u"URL1"_s, u"URL2"_s});
  list->verticalHeader()->hide();
  list->setColumnWidth(0, 50);
  list->setColumnWidth(1, 200);
  list->setColumnHidden(2, true);
  list->setColumnHidden(3, true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return list;
}

void BuildControls(QWidget& window) {
  MakeList(&window);
  auto* picture = Place(new QWidget(&window), {304, 8, 336, 424});
  picture->setAutoFillBackground(true);
  picture->setPalette(QPalette(Qt::white));
  auto* group = new QButtonGroup(&window);
  group->addButton(Place(new QRadioButton(u"艺术字"_s, &window), {344, 384, 72, 24}));
  QRadioButton* element = Place(new QRadioButton(u"元素"_s, &window), {312, 448, 64, 24});
  group->addButton(element);
  group->addButton(Place(new QRadioButton(u"背景"_s, &window), {312, 480, 56, 32}));
  element->setChecked(true);
  Place(new QLineEdit(&window), {392, 440, 112, 32});
  Place(new QLineEdit(&window), {392, 480, 112, 32});
  Place(new QPushButton(u"搜索"_s, &window), {528, 440, 72, 32});
  Place(new QPushButton(u"跳页"_s, &window), {528, 480, 72, 32});
  Place(new QLabel(u"图匣站"_s, &window), {616, 456, 16, 56})->setWordWrap(true);
  (new QMenu(u"菜单"_s, &window))->addAction(u"下载"_s);
}

class ExposedMark : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = static_cast<QWindow*>(watched);
    if (event->type() != QEvent::Expose || !window->isExposed()) return false;
    window->removeEventFilter(this);
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::printf("exposed %lld\n",
                static_cast<long long>(cpu.tv_sec) * 1000000 + cpu.tv_nsec / 1000);
    std::fflush(stdout);
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(u"Fusion"_s);
  QFont font = QApplication::font();
  font.setPixelSize(12);
  QApplication::setFont(font);
  QWidget window;
  window.setWindowTitle(u"http://www.tuxiazhan.com/图匣站素材下载"_s);
  window.move(50, 50);
  window.setFixedSize(656, 554);
  BuildControls(window);
  window.winId();
  ExposedMark mark;
  window.windowHandle()->installEventFilter(&mark);
  window.show();
  return QApplication::exec();
}
