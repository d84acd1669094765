// The main window on Qt Widgets: a QMainWindow whose central widget is the
// picture area. Qt's events become host events in a queue that the front end
// empties from its message pump, so that no front-end handler runs inside a
// Qt event handler except painting.
#include "host/qt/window_qt.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "host/events.h"
#include "host/qt/qt_host.h"
#include "host/window.h"

namespace {

std::deque<HostEvent> Queue;

void Push(HostEventKind kind, int a = 0, int b = 0, int c = 0) {
  HostEvent e;
  e.kind = kind;
  e.a = a;
  e.b = b;
  e.c = c;
  Queue.push_back(e);
}

int Buttons(Qt::MouseButtons held) {
  return ((held & Qt::LeftButton) ? kHostMouseLeft : 0) | ((held & Qt::RightButton) ? kHostMouseRight : 0);
}

void Key(QKeyEvent* event, bool down) {
  const int key = VirtualKeyOf(event->key());
  if (!key) return;
  if (!down && event->isAutoRepeat()) return;  // a held key is released once, at the end
  bool alt = event->modifiers() & Qt::AltModifier;
  if (event->key() == Qt::Key_Alt) alt = down;
  const int flags = (alt ? kHostKeyAlt : 0) | (event->isAutoRepeat() ? kHostKeyRepeat : 0);
  Push(down ? HostEventKind::kKeyDown : HostEventKind::kKeyUp, key, flags);
}

QPainter* Painter = nullptr;  // set while the picture area paints
QRegion Uncovered;            // the part of it that no picture has been drawn on yet

// The Image's pixels are x555, Qt's RGB555; this table gives each its RGB32
// colour as Qt's own conversion does.
constexpr uint16_t kRGB555Mask = 0x7FFF;
const QRgb* ToRGB32() {
  static const std::vector<QRgb> table = [] {
    std::vector<uint16_t> all(kRGB555Mask + 1);
    for (size_t c = 0; c < all.size(); ++c) all[c] = static_cast<uint16_t>(c);
    const QImage converted = QImage(reinterpret_cast<const uchar*>(all.data()), static_cast<int>(all.size()), 1,
                                    QImage::Format_RGB555)
                                 .convertToFormat(QImage::Format_RGB32);
    const QRgb* line = reinterpret_cast<const QRgb*>(converted.constScanLine(0));
    return std::vector<QRgb>(line, line + all.size());
  }();
  return table.data();
}

// One row of x555 pixels as RGB32, each repeated K times (K = 0: step times).
template <int K>
void Widen(const uint16_t* from, int count, QRgb* to, int step = K) {
  const QRgb* toRGB32 = ToRGB32();
  for (int x = 0; x < count; ++x) {
    const QRgb c = toRGB32[from[x] & kRGB555Mask];
    for (int i = 0; i < (K ? K : step); ++i) *to++ = c;
  }
}

// The signal pipe: its bytes become close requests.
int WakePipe[2] = {-1, -1};
QSocketNotifier* WakeNotifier = nullptr;

void OpenWakePipe() {
  if (pipe2(WakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  WakeNotifier = new QSocketNotifier(WakePipe[0], QSocketNotifier::Read);
  QObject::connect(WakeNotifier, &QSocketNotifier::activated, [] {
    char drain[16];
    while (read(WakePipe[0], drain, sizeof drain) > 0) {
    }
    Push(HostEventKind::kClose);
  });
  HostWakeFd = WakePipe[1];
}

void CloseWakePipe() {
  HostWakeFd = -1;
  delete WakeNotifier;
  WakeNotifier = nullptr;
  for (int& fd : WakePipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

class PictureWidget : public QWidget {
 public:
  PictureWidget() {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(1, 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    Painter = &painter;
    Uncovered = QRegion(rect());
    PaintWindow();
    Painter = nullptr;
    // Black only where no picture went: filling the whole area first wrote
    // every pixel of the picture twice.
    for (const QRect& bare : Uncovered) painter.fillRect(bare, Qt::black);
  }
  void resizeEvent(QResizeEvent*) override { Push(HostEventKind::kResize, width(), height()); }
  void keyPressEvent(QKeyEvent* event) override { Key(event, true); }
  void keyReleaseEvent(QKeyEvent* event) override { Key(event, false); }
  void mouseMoveEvent(QMouseEvent* event) override { Mouse(event); }
  void mousePressEvent(QMouseEvent* event) override { Mouse(event); }
  void mouseReleaseEvent(QMouseEvent* event) override { Mouse(event); }
  bool focusNextPrevChild(bool) override { return false; }  // Tab is the SELECT button

 private:
  static void Mouse(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    Push(HostEventKind::kMouse, p.x(), p.y(), Buttons(event->buttons()));
  }
};

// The local files a drag carries; the front end decides which it can open.
QStringList LocalFiles(const QMimeData* data) {
  QStringList files;
  if (data && data->hasUrls())
    for (const QUrl& url : data->urls())
      if (url.isLocalFile()) files << url.toLocalFile();
  return files;
}

class MainWindow : public QMainWindow {
 public:
  MainWindow() { setAcceptDrops(true); }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (!LocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* event) override {
    for (const QString& file : LocalFiles(event->mimeData())) {
      HostAddDroppedFile(file.toUtf8().constData());
      Push(HostEventKind::kDrop);
    }
    event->acceptProposedAction();
  }
  void closeEvent(QCloseEvent* event) override {
    event->ignore();  // the front end decides, and destroys the window itself
    Push(HostEventKind::kClose);
  }
  void moveEvent(QMoveEvent*) override {
    if (!isFullScreen()) Push(HostEventKind::kMove, x(), y());
  }
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::ActivationChange) Push(HostEventKind::kActivate, isActiveWindow() ? 1 : 0);
    QMainWindow::changeEvent(event);
  }
};

MainWindow* Window = nullptr;
PictureWidget* Picture = nullptr;
QMenu* CurrentMenu = nullptr;
QMenu* TopMenu = nullptr;  // the menu bar's menu that CurrentMenu is in
QActionGroup* CurrentGroup = nullptr;  // the radio group being filled
std::map<int, QAction*> Actions;
std::map<int, bool> Marks;

void ApplyMarks() {
  for (const auto& [command, action] : Actions) {
    const QSignalBlocker block(action);
    action->setChecked(Marks[command]);
  }
}

void SetClientSize(int width, int height) {
  if (Window->isFullScreen()) return;
  Window->layout()->activate();  // the picture's size as the menu bar leaves it now
  const QSize extra = Window->size() - Picture->size();
  Window->resize(width + extra.width(), height + extra.height());
}
int Open(const char* title, int x, int y, int width, int height) {
  if (Window) return 1;
  Window = new MainWindow;
  Picture = new PictureWidget;
  Window->setWindowTitle(QString::fromUtf8(title));
  Window->setCentralWidget(Picture);
  Window->menuBar();  // present from the start, so that sizes count it
  Window->move(x, y);
  Window->resize(width, height + Window->menuBar()->sizeHint().height());
  Window->show();
  Picture->setFocus();
  SetClientSize(width, height);
  OpenWakePipe();
  return 1;
}

void Destroy() {
  CloseWakePipe();
  Actions.clear();
  Marks.clear();
  CurrentMenu = TopMenu = nullptr;
  CurrentGroup = nullptr;
  delete Window;
  Window = nullptr;
  Picture = nullptr;
  Queue.clear();
}

void ClientSize(int* width, int* height) {
  *width = Picture->width();
  *height = Picture->height();
}

int SetFullScreen(int on) {
  if (on == Window->isFullScreen()) return 1;
  if (on) {
    Window->menuBar()->hide();
    Picture->setCursor(Qt::BlankCursor);
    Window->showFullScreen();
  } else {
    Window->showNormal();
    Window->menuBar()->show();
    Picture->unsetCursor();
  }
  Picture->setFocus();
  return 1;
}

void DesktopSize(int* width, int* height) {
  QScreen* screen = Window ? Window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  *width = screen->geometry().width();
  *height = screen->geometry().height();
}

void FrameSize(int* extraWidth, int* extraHeight) {
  if (Window) {
    *extraWidth = Window->frameGeometry().width() - Picture->width();
    *extraHeight = Window->frameGeometry().height() - Picture->height();
    return;
  }
  QMenuBar bar;
  bar.addMenu(QStringLiteral("&File"));
  *extraWidth = 0;
  *extraHeight = bar.sizeHint().height();
}

void AddMenu(const char* title) {
  CurrentMenu = TopMenu = Window->menuBar()->addMenu(QString::fromUtf8(title));
  CurrentGroup = nullptr;
  // An open menu silences the sound, as the front end asks.
  QObject::connect(CurrentMenu, &QMenu::aboutToShow, [] { Push(HostEventKind::kMenuLoop, 1); });
  QObject::connect(CurrentMenu, &QMenu::aboutToHide, [] { Push(HostEventKind::kMenuLoop, 0); });
}

void AddMenuItem(int command, const char* text, int kind) {
  if (!CurrentMenu) AddMenu("");
  QAction* action = CurrentMenu->addAction(QString::fromUtf8(text));
  action->setCheckable(kind != kMenuPlain);
  if (kind == kMenuRadio) {
    if (!CurrentGroup) {
      CurrentGroup = new QActionGroup(Window);
      CurrentGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    }
    action->setActionGroup(CurrentGroup);
  } else {
    CurrentGroup = nullptr;
  }
  Actions[command] = action;
  QObject::connect(action, &QAction::triggered, [command] {
    Push(HostEventKind::kCommand, command);
    ApplyMarks();  // the front end's marks, not Qt's own toggling
  });
}

void AddMenuSeparator() {
  if (CurrentMenu) CurrentMenu->addSeparator();
  CurrentGroup = nullptr;
}

void AddSubmenu(const char* title) {
  if (!TopMenu) AddMenu("");
  CurrentMenu = TopMenu->addMenu(QString::fromUtf8(title));
  CurrentGroup = nullptr;
}

void EndSubmenu() {
  CurrentMenu = TopMenu;
  CurrentGroup = nullptr;
}

void SetMenuMark(int command, int on) {
  Marks[command] = on != 0;
  const auto it = Actions.find(command);
  if (it == Actions.end()) return;
  const QSignalBlocker block(it->second);
  it->second->setChecked(on != 0);
}

void SetMenuText(int command, const char* text) {
  const auto it = Actions.find(command);
  if (it == Actions.end()) return;
  it->second->setText(QString::fromUtf8(text));
  it->second->setVisible(*text != 0);
}

void Repaint() {
  Picture->repaint();
}

// The picture Qt is given, in RGB32 at the size it is drawn, and the source
// rows it was last made from: a row the frame left as it was (a still
// background, a status bar) is not converted again.
struct Converted {
  QImage picture;
  std::vector<uint16_t> rows;  // width x height source pixels, as converted
  int width = 0, step = 0;
  bool filled = false;  // every row converted since the shape last changed
};

// The picture for sw x sh source pixels, each pixel repeated step times across
// and down; a new shape starts unfilled, so that every row is converted.
Converted& ConvertedFor(int sw, int sh, int pw, int ph, int step) {
  static Converted converted;
  Converted& c = converted;
  const size_t pixels = static_cast<size_t>(sw) * sh;
  if (c.picture.width() != pw || c.picture.height() != ph || c.width != sw || c.step != step ||
      c.rows.size() != pixels) {
    c.picture = QImage(pw, ph, QImage::Format_RGB32);
    c.rows.assign(pixels, 0);
    c.width = sw;
    c.step = step;
    c.filled = false;
  }
  return c;
}

void DrawImage(const Image& image, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
  if (!Painter || sx < 0 || sy < 0 || sw <= 0 || sh <= 0 || sx + sw > image.Width || sy + sh > image.Height)
    return;
  // Qt draws an RGB555 picture through a generic per-pixel conversion on
  // every paint, which cost more than emulating the frame. Converted here
  // through a table, and widened here too when the scale is whole (the window
  // sizes 1:1 to 4:1), Qt only copies the picture; other sizes it scales.
  const int k = dw / sw;
  const bool whole = k >= 1 && dw == k * sw && dh == k * sh;
  const int pw = whole ? dw : sw, ph = whole ? dh : sh, step = whole ? k : 1;
  Converted& c = ConvertedFor(sw, sh, pw, ph, step);
  QImage& picture = c.picture;
  for (int y = 0; y < sh; ++y) {
    const uint16_t* from = image.Pixels + (sy + y) * image.LineLength + sx;
    uint16_t* was = c.rows.data() + static_cast<size_t>(y) * sw;
    if (c.filled && std::memcmp(was, from, sizeof(uint16_t) * sw) == 0) continue;
    std::memcpy(was, from, sizeof(uint16_t) * sw);
    QRgb* to = reinterpret_cast<QRgb*>(picture.scanLine(y * step));
    switch (step) {  // one loop per factor, so that each compiles to plain stores
      case 1: Widen<1>(from, sw, to); break;
      case 2: Widen<2>(from, sw, to); break;
      case 3: Widen<3>(from, sw, to); break;
      default: Widen<0>(from, sw, to, step); break;
    }
    for (int r = 1; r < step; ++r) std::memcpy(picture.scanLine(y * step + r), picture.constScanLine(y * step), pw * 4);
  }
  c.filled = true;
  const QRect target(dx, dy, dw, dh);
  if (whole)
    Painter->drawImage(target.topLeft(), picture);
  else
    Painter->drawImage(target, picture);
  Uncovered -= target;
}

int NextEvent(HostEvent& event) {
  if (Queue.empty()) QCoreApplication::processEvents();
  if (Queue.empty()) return 0;
  event = Queue.front();
  Queue.pop_front();
  return 1;
}

void WaitEvent(int timeoutMs) {
  if (!Queue.empty()) return;
  if (timeoutMs >= 0) QTimer::singleShot(timeoutMs, qApp, [] {});
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace

const WindowHost QtWindow = {.open = Open,
                             .destroy = Destroy,
                             .setClientSize = SetClientSize,
                             .clientSize = ClientSize,
                             .setFullScreen = SetFullScreen,
                             .desktopSize = DesktopSize,
                             .frameSize = FrameSize,
                             .addMenu = AddMenu,
                             .addMenuItem = AddMenuItem,
                             .addMenuSeparator = AddMenuSeparator,
                             .setMenuMark = SetMenuMark,
                             .repaint = Repaint,
                             .drawImage = DrawImage,
                             .addSubmenu = AddSubmenu,
                             .endSubmenu = EndSubmenu,
                             .setMenuText = SetMenuText};
const EventHost QtEvents = {NextEvent, WaitEvent, nullptr};

QMainWindow* QtMainWindow() {
  return Window;
}
QWidget* QtPictureWidget() {
  return Picture;
}
QAction* QtMenuAction(int command) {
  const auto it = Actions.find(command);
  return it == Actions.end() ? nullptr : it->second;
}
