// The desktop window on Qt's offscreen platform.
#include "host/qt/window_qt.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "cpu/cpu.h"
#include "frontend/desktop.h"
#include "frontend/hooks.h"
#include "frontend/input.h"
#include "frontend/screen.h"
#include "frontend/settings.h"
#include "frontend/toolkit.h"
#include "host/headless/host_headless.h"
#include "host/qt/qt_host.h"
#include "host/timer.h"
#include "host/window.h"
#include "machine/machine.h"
#include "sound/synth.h"
#include "video/scale.h"
#include "video/video.h"

// Fontconfig keeps caches for the life of the process, which the leak checker
// of the sanitizer build would report once Qt has loaded a font.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace {

std::string ConfigDir, DataDir;

class QtWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Settings and desktop files of this process go to directories of its own.
    if (ConfigDir.empty()) {
      char config[] = "/tmp/mirl-config-XXXXXX", data[] = "/tmp/mirl-data-XXXXXX";
      ASSERT_NE(mkdtemp(config), nullptr);
      ASSERT_NE(mkdtemp(data), nullptr);
      ConfigDir = config;
      DataDir = data;
      setenv("XDG_CONFIG_HOME", config, 1);
      setenv("XDG_DATA_HOME", data, 1);
      QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(ConfigDir));
    }
  }

  void SetUp() override {
    static int argc = 1;
    static char name[] = "mirl_tests";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(UseQtHost(argc, argv));
    QSettings(QStringLiteral("QUELM"), QStringLiteral("Mirl")).clear();
    Mode = kDefaultMode;
    UPeriod = 75;
    VideoType = 60;
    UseSound = 22050;
    PROMBits = 6;
    SRAMBits = 17;
    QuitFlag = 0;
    CPU7.Trace = 0;
    SetMasterMix(85, 0x800F);
    for (auto& buttons : JoystickButtons)
      for (int f = 0; f < kJoystickFunctions; ++f) buttons[f] = 1u << f;
    ASSERT_TRUE(OpenMainWindow());
    ReleaseImage(FrameImage);  // a ROM run leaves its picture behind
    ASSERT_TRUE(MakeImage(FrameImage, kFrameWidth, kFrameHeight));
    InitWindowFrontEnd();
    Settle();
  }
  void TearDown() override {
    ExitWindowFrontEnd();
    ReleaseImage(FrameImage);
    CloseMainWindow();
    MenuHandler = nullptr;
    KeyHandler = nullptr;
    Effects = 0;
    SaveCPU = 0;
    CloseQtHost();  // the desktop's sound devices go with it
    UseHeadlessHost();
  }

  // Lets Qt deliver what is pending and the front end handle it.
  static void Settle() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      PumpMessages(0);
    }
  }
  static void Key(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(type, key, modifiers);
    QCoreApplication::sendEvent(QtPictureWidget(), &event);
    PumpMessages(0);
  }
  static void Trigger(int command) {
    QAction* action = QtMenuAction(command);
    ASSERT_NE(action, nullptr) << command;
    action->trigger();
    PumpMessages(0);
  }
  // Runs answer on the next modal dialog once it is up.
  static void OnNextModal(std::function<void(QWidget*)> answer) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        timer->stop();
        timer->deleteLater();
        answer(modal);
      }
    });
    timer->start(10);
  }
};

// A menu's actions, each submenu's own following the action that opens it.
QList<QAction*> Flattened(const QMenu* menu) {
  QList<QAction*> all;
  for (QAction* action : menu->actions()) {
    all.append(action);
    if (action->menu()) all.append(Flattened(action->menu()));
  }
  return all;
}

TEST_F(QtWindowTest, TheMainWindowHasItsTitleAndTheWholeMenu) {
  QMainWindow* window = QtMainWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle().toStdString(), "Mirl-Windows 4.5");
  const QList<QAction*> menus = window->menuBar()->actions();
  ASSERT_EQ(menus.size(), 5);
  for (int m = 0; m < 5; ++m) {
    const MenuDef& def = MainMenu[m];
    EXPECT_EQ(menus[m]->text().toStdString(), def.title);
    const QList<QAction*> items = Flattened(menus[m]->menu());
    std::vector<MenuItemDef> defs;  // a submenu's end has no action
    for (int i = 0; i < def.count; ++i)
      if (def.items[i].kind != kMenuSubmenuEnd) defs.push_back(def.items[i]);
    ASSERT_EQ(items.size(), static_cast<qsizetype>(defs.size())) << def.title;
    for (size_t i = 0; i < defs.size(); ++i) {
      const MenuItemDef& item = defs[i];
      if (item.kind == kMenuSubmenu) {
        ASSERT_NE(items[i]->menu(), nullptr) << item.text;
        EXPECT_EQ(items[i]->text().toStdString(), item.text);
        continue;
      }
      if (!item.command) {
        EXPECT_TRUE(items[i]->isSeparator()) << def.title << " " << i;
        continue;
      }
      EXPECT_EQ(items[i], QtMenuAction(item.command));
      // The state slot items add the slot's time to their text.
      const bool slot = item.command >= kCmdSlotSave && item.command < kCmdSlotLoad + 10;
      const std::string text = items[i]->text().toStdString();
      EXPECT_EQ(slot ? text.substr(0, std::strlen(item.text)) : text, item.text);
      EXPECT_EQ(items[i]->isCheckable(), item.kind != kMenuPlain) << item.text;
      EXPECT_EQ(items[i]->actionGroup() != nullptr, item.kind == kMenuRadio) << item.text;
      EXPECT_EQ(items[i]->isChecked(), MenuMark(item.command) != 0) << item.text;
    }
  }
  // Marks after a change of the machine settings.
  Mode = (Mode & ~(kModeRTC | 0x300u)) | kModeTilt | 1u << 17;
  UpdateMarks();
  EXPECT_FALSE(QtMenuAction(kCmdRTC)->isChecked());
  EXPECT_TRUE(QtMenuAction(kCmdTilt)->isChecked());
  EXPECT_TRUE(QtMenuAction(kCmdAutofireA + 1)->isChecked());
  EXPECT_TRUE(QtMenuAction(kCmdNoWave)->isChecked());
  EXPECT_FALSE(QtMenuAction(kCmdNoWave + 2)->isChecked());
  EXPECT_TRUE(QtMenuAction(kCmd60Fps)->isChecked());
  EXPECT_TRUE(QtMenuAction(kCmdDraw35 + 2)->isChecked());
  EXPECT_TRUE(QtMenuAction(kCmdNoSound + 3)->isChecked());   // 22 kHz
  EXPECT_TRUE(QtMenuAction(kCmdBuffer10 + 2)->isChecked());  // 100 ms
}

TEST_F(QtWindowTest, MenuActionsDriveTheMachine) {
  Trigger(kCmdLCDScanlines);
  EXPECT_EQ(Effects, kEffectLCD);
  EXPECT_TRUE(QtMenuAction(kCmdLCDScanlines)->isChecked());
  Trigger(kCmdDraw35 + 1);
  EXPECT_EQ(UPeriod, 50);
  EXPECT_TRUE(QtMenuAction(kCmdDraw35 + 1)->isChecked());
  EXPECT_FALSE(QtMenuAction(kCmdDraw35 + 2)->isChecked());
  Trigger(kCmd50Fps);
  EXPECT_EQ(VideoType, 50);
  EXPECT_TRUE(QtMenuAction(kCmd50Fps)->isChecked());
  EXPECT_FALSE(QtMenuAction(kCmd60Fps)->isChecked());
  Trigger(kCmd50Fps);  // checked already: the timer stops
  EXPECT_EQ(VideoType, 0);
  EXPECT_FALSE(QtMenuAction(kCmd50Fps)->isChecked());
  EXPECT_EQ(FrameTimerPeriod, 0);
  Trigger(kCmdAutofireL);
  EXPECT_EQ(Mode, kDefaultMode | 1u << 25);
  Trigger(kCmdSize1 + 2);
  Settle();
  EXPECT_EQ(QtPictureWidget()->width(), 720);
  EXPECT_EQ(QtPictureWidget()->height(), 480);
  EXPECT_EQ(WindowWidth, 720);
}

TEST_F(QtWindowTest, KeyEventsReachTheKeysAndTheKeyCommands) {
  Key(QEvent::KeyPress, Qt::Key_PageUp);
  EXPECT_EQ(UPeriod, 10);
  Key(QEvent::KeyRelease, Qt::Key_PageUp);
  EXPECT_EQ(UPeriod, 75);
  Key(QEvent::KeyPress, Qt::Key_S);
  Key(QEvent::KeyPress, Qt::Key_Right);
  EXPECT_EQ(InputWord, kInputFireA | kInputRight);
  EXPECT_EQ(PollKeypad(), 0x011u);
  Key(QEvent::KeyRelease, Qt::Key_S);
  Key(QEvent::KeyRelease, Qt::Key_Right);
  Key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  Key(QEvent::KeyPress, Qt::Key_Exclam, Qt::ShiftModifier);  // Shift+1
  EXPECT_EQ(ReadKey(), 33u | kInputShift);
  Key(QEvent::KeyRelease, Qt::Key_Exclam, Qt::ShiftModifier);
  Key(QEvent::KeyRelease, Qt::Key_Shift);
  Key(QEvent::KeyPress, Qt::Key_Tab);  // the SELECT button, not a focus change
  EXPECT_EQ(InputWord, kInputSelect);
  Key(QEvent::KeyRelease, Qt::Key_Tab);
  Key(QEvent::KeyPress, Qt::Key_Return, Qt::AltModifier);
  EXPECT_EQ(FullScreenRequest, 1);
  EXPECT_EQ(InputWord, 0u);
  Key(QEvent::KeyPress, Qt::Key_Escape);
  EXPECT_EQ(QtMainWindow(), nullptr);
  EXPECT_EQ(QuitFlag, 1);
}

// What the picture area shows, as RGB32.
QImage Shown() {
  return QtPictureWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The frame scaled to width x height, through Qt's own RGB555 conversion.
QImage ScaledFrame(int width, int height) {
  Image scaled;
  EXPECT_TRUE(MakeImage(scaled, width, height));
  ScalePicture(scaled, FrameImage, FrameX, 0, 240, 160);
  QImage expected = QImage(reinterpret_cast<const uchar*>(scaled.Pixels), width, height, scaled.LineLength * 2,
                           QImage::Format_RGB555)
                        .convertToFormat(QImage::Format_RGB32);
  ReleaseImage(scaled);
  return expected;
}

TEST_F(QtWindowTest, ThePictureAtTwoToOneIsTheScaledScreen) {
  Trigger(kCmdSize1 + 1);
  Settle();
  std::srand(3);
  for (int i = 0; i < FrameImage.LineLength * FrameImage.Height; ++i)
    FrameImage.Pixels[i] = static_cast<uint16_t>(std::rand() & 0x7FFF);
  ASSERT_EQ(ShowFrame(), 1);
  const QImage grab = Shown();
  ASSERT_EQ(grab.width(), 480);
  ASSERT_EQ(grab.height(), 320);
  EXPECT_TRUE(grab == ScaledFrame(480, 320));
}

// Rows a frame leaves as they were are not converted again: each frame must
// still show whole, whichever rows changed, and a new size starts afresh.
TEST_F(QtWindowTest, EachFrameShowsWholeWhateverRowsChanged) {
  Trigger(kCmdSize1 + 1);
  Settle();
  uint16_t* const frame = FrameImage.Pixels;
  const int line = FrameImage.LineLength;
  std::srand(5);
  for (int i = 0; i < line * FrameImage.Height; ++i) frame[i] = static_cast<uint16_t>(std::rand() & 0x7FFF);
  std::fill_n(frame + 20 * line + FrameX, 240, 0);  // black rows are common
  const struct {
    const char* change;
    std::function<void()> apply;
    int size;  // the window's scale after the change
  } steps[] = {
      {"first frame", [] {}, 2},
      {"nothing", [] {}, 2},
      {"one row", [&] { std::fill_n(frame + 70 * line + FrameX, 240, 0x001F); }, 2},
      {"a row turns black", [&] { std::fill_n(frame + 100 * line + FrameX, 240, 0); }, 2},
      {"last pixel of the last row", [&] { frame[159 * line + FrameX + 239] ^= 0x7C00; }, 2},
      {"first pixel of the first row", [&] { frame[FrameX] ^= 0x03E0; }, 2},
      {"the bit Qt ignores, alone", [&] { frame[40 * line + FrameX + 3] ^= 0x8000; }, 2},
      {"every row", [&] { for (int y = 0; y < 160; ++y) frame[y * line + FrameX + y] ^= 0x1234; }, 2},
      {"a row, then a new scale", [&] { std::fill_n(frame + 9 * line + FrameX, 240, 0x7FFF); }, 3},
      {"a row at the new scale", [&] { std::fill_n(frame + 150 * line + FrameX + 100, 20, 0x0C63); }, 3},
      {"back to two to one", [] {}, 2},
  };
  int size = 2;
  for (const auto& step : steps) {
    step.apply();
    if (step.size != size) {
      Trigger(kCmdSize1 + step.size - 1);
      Settle();
      size = step.size;
    }
    ASSERT_EQ(ShowFrame(), 1) << step.change;
    EXPECT_TRUE(Shown() == ScaledFrame(240 * size, 160 * size)) << step.change;
  }
}

// A picture that leaves part of the area bare (an effect picture made for a
// smaller window) is framed in black.
TEST_F(QtWindowTest, APictureSmallerThanTheAreaIsFramedInBlack) {
  Trigger(kCmdSize1 + 1);
  Trigger(kCmdTVScanlines);
  Settle();
  std::fill_n(FrameImage.Pixels, FrameImage.LineLength * FrameImage.Height, uint16_t{0x7FFF});
  ASSERT_EQ(ShowFrame(), 1);
  ASSERT_EQ(EffectImage.Width, 480);
  QtPictureWidget()->resize(500, 330);  // the effect picture stays 480 x 320 until the resize is handled
  const QImage grab = Shown();
  ASSERT_EQ(grab.size(), QSize(500, 330));
  const QRect picture(10, 5, 480, 320);
  int wrong = 0;
  for (int y = 0; y < grab.height(); ++y)
    for (int x = 0; x < grab.width(); ++x)
      if (!picture.contains(x, y) && grab.pixel(x, y) != qRgb(0, 0, 0)) ++wrong;
  EXPECT_EQ(wrong, 0);
  EXPECT_NE(grab.pixel(picture.topLeft()), qRgb(0, 0, 0));
  EXPECT_NE(grab.pixel(picture.bottomRight()), qRgb(0, 0, 0));
}

TEST_F(QtWindowTest, FullScreenAndBack) {
  Trigger(kCmdSize1 + 2);
  Settle();
  FullScreenRequest = 1;
  ShowFrame();
  Settle();
  EXPECT_TRUE(QtMainWindow()->isFullScreen());
  EXPECT_FALSE(QtMainWindow()->menuBar()->isVisible());
  EXPECT_EQ(FullScreen, 1);
  ShowFrame();
  EXPECT_EQ(EffectImage.Width, FullWidth);
  FullScreenRequest = 1;
  ShowFrame();
  Settle();
  EXPECT_FALSE(QtMainWindow()->isFullScreen());
  EXPECT_EQ(QtPictureWidget()->width(), 720);
  EXPECT_EQ(QtPictureWidget()->height(), 480);
}

TEST_F(QtWindowTest, ClosingTheWindowWritesTheSettings) {
  Trigger(kCmdTVScanlines);
  QtMainWindow()->close();
  Settle();
  EXPECT_EQ(QtMainWindow(), nullptr);
  EXPECT_EQ(QuitFlag, 1);
  QFile file(QString::fromStdString(ConfigDir) + QStringLiteral("/QUELM/Mirl.conf"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const std::string text = file.readAll().toStdString();
  for (const char* line :
       {"Width=480", "Height=320", "Effects=4", "SndRate=22050", "BtnFIREA1=1", "BtnEXIT2=64"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_EQ(GetSetting("Effects", 0), 4u);
}

TEST_F(QtWindowTest, StoredNumbersAreReadAsNumbersOnly) {
  {
    QDir().mkpath(QString::fromStdString(ConfigDir) + QStringLiteral("/QUELM"));
    QFile file(QString::fromStdString(ConfigDir) + QStringLiteral("/QUELM/Mirl.conf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[General]\nMode=abc\nUPeriod=50\nSRAMBits=99999999999\nVideoType=-1\nFilename=/x/y.gba\n");
  }
  QSettings(QStringLiteral("QUELM"), QStringLiteral("Mirl")).sync();  // forget the cached copy
  EXPECT_EQ(GetSetting("Mode", 0xA54), 0xA54u);
  EXPECT_EQ(GetSetting("UPeriod", 75), 50u);
  EXPECT_EQ(GetSetting("SRAMBits", 17), 17u);  // too big for 32 bits
  EXPECT_EQ(GetSetting("VideoType", 60), 0xFFFFFFFFu);
  char name[64];
  ASSERT_NE(GetSettingText("Filename", name, sizeof(name)), nullptr);
  EXPECT_STREQ(name, "/x/y.gba");
  EXPECT_EQ(PutSetting("PROMBits", 14), 0);
  EXPECT_EQ(GetSetting("PROMBits", 6), 14u);
}

TEST_F(QtWindowTest, FileDialogAndExtensionQuestion) {
  const std::string file = DataDir + "/game.gba";
  { QFile(QString::fromStdString(file)).open(QIODevice::WriteOnly); }
  std::string title, filter;
  OnNextModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    title = dialog->windowTitle().toStdString();
    if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
      filter = types->currentText().toStdString();
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromStdString(file));
    // Then the question about the extension: No.
    OnNextModal([](QWidget* box) {
      auto* question = qobject_cast<QMessageBox*>(box);
      ASSERT_NE(question, nullptr);
      EXPECT_EQ(question->windowTitle().toStdString(), "Add Extension");
      question->button(QMessageBox::No)->click();
    });
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
  });
  const char* chosen = AskFile("Open GameBoy Advance File", kFilterCartridges, kAskFileRegister);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(std::string(chosen), file);
  EXPECT_EQ(title, "Open GameBoy Advance File");
  EXPECT_EQ(filter, "Cartridge Files (*.gba)");
  EXPECT_EQ(GetSetting(".gba", 0), 2u);
}

TEST_F(QtWindowTest, ConfiguringWithoutAJoystickSaysSo) {
  ASSERT_EQ(JoystickCount, 0);  // no joystick on the test machines
  std::string text;
  OnNextModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    text = box->text().toStdString();
    box->button(QMessageBox::Ok)->click();
  });
  Trigger(kCmdJoystick);
  EXPECT_EQ(text, "There is no joystick connected to this computer.\nPlease, connect a joystick first!");
}

TEST_F(QtWindowTest, RecentItemsShowTheirTextsAndDroppedFilesReachTheFrontEnd) {
  QAction* first = QtMenuAction(kCmdRecent);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->isVisible()) << "no recent files yet";
  HostSetMenuText(kCmdRecent, "&1 /g/R&&D.gba");
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->text().toStdString(), "&1 /g/R&&D.gba");
  HostSetMenuText(kCmdRecent, "");
  EXPECT_FALSE(first->isVisible());

  const auto dragEnter = [](const QMimeData& data) {
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    QCoreApplication::sendEvent(QtMainWindow(), &enter);
    return enter.isAccepted();
  };
  QMimeData web;
  web.setUrls({QUrl(QStringLiteral("https://example.com/a.gba"))});
  EXPECT_FALSE(dragEnter(web)) << "only local files";
  QMimeData local;
  local.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/some notes.txt"))});
  EXPECT_TRUE(dragEnter(local));
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &local, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(QtMainWindow(), &drop);
  PumpMessages(0);
  EXPECT_STREQ(ShownMessage(), "Cannot open some notes.txt") << "the path came through whole";
}

TEST_F(QtWindowTest, RegisteringAnExtensionWritesTheDesktopFiles) {
  ASSERT_EQ(AssociateExt(".gba", nullptr, 0), 1);
  ASSERT_EQ(AssociateExt(".gba.gz", nullptr, 0), 1);
  EXPECT_EQ(AssociateExt("gba", nullptr, 0), 0);
  auto read = [](const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
  };
  const std::string mime = read(DataDir + "/mime/packages/mirl-gba.xml");
  EXPECT_NE(mime.find("type=\"application/x-mirl-gba\""), std::string::npos);
  EXPECT_NE(mime.find("<glob pattern=\"*.gba\"/>"), std::string::npos);
  EXPECT_NE(read(DataDir + "/mime/packages/mirl-gba-gz.xml").find("*.gba.gz"), std::string::npos);
  const std::string entry = read(DataDir + "/applications/mirl.desktop");
  const std::string program = QCoreApplication::applicationFilePath().toStdString();
  EXPECT_NE(entry.find("Exec=\"" + program + "\" %f"), std::string::npos) << entry;
  EXPECT_NE(entry.find("MimeType=application/x-mirl-gba;application/x-mirl-gba-gz;"), std::string::npos)
      << entry;
  if (!QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty()) {
    EXPECT_NE(read(ConfigDir + "/mimeapps.list").find("application/x-mirl-gba=mirl.desktop"),
              std::string::npos);
  }
}

TEST_F(QtWindowTest, TheTimerThreadRaisesItsFlag) {
  ASSERT_EQ(HostStartTimer(5), 1);
  bool ticked = false;
  for (int i = 0; i < 200 && !ticked; ++i) {
    HostWaitTick(10);
    ticked = HostTakeTick();
  }
  EXPECT_TRUE(ticked);
  HostStopTimer();
  HostTakeTick();
  HostWaitTick(20);  // stopped: returns at once, and no tick comes
  EXPECT_EQ(HostTakeTick(), 0);
}

TEST(QtKeys, KeysBecomeVirtualKeyNumbers) {
  const struct {
    int qt, vk;
  } cases[] = {{Qt::Key_A, 'A'},          {Qt::Key_Z, 'Z'},         {Qt::Key_0, '0'},
               {Qt::Key_F1, 0x70},        {Qt::Key_F12, 0x7B},      {Qt::Key_Return, 0x0D},
               {Qt::Key_Enter, 0x0D},     {Qt::Key_Escape, 0x1B},   {Qt::Key_Space, 0x20},
               {Qt::Key_PageUp, 0x21},    {Qt::Key_PageDown, 0x22}, {Qt::Key_Left, 0x25},
               {Qt::Key_Down, 0x28},      {Qt::Key_Shift, 0x10},    {Qt::Key_Control, 0x11},
               {Qt::Key_Alt, 0x12},       {Qt::Key_CapsLock, 0x14}, {Qt::Key_Tab, 0x09},
               {Qt::Key_Backspace, 0x08}, {Qt::Key_Exclam, '1'},    {Qt::Key_ParenRight, '0'},
               {Qt::Key_Semicolon, 186},  {Qt::Key_Colon, 186},     {Qt::Key_Equal, 187},
               {Qt::Key_Plus, 187},       {Qt::Key_Minus, 189},     {Qt::Key_BracketLeft, 219},
               {Qt::Key_BraceRight, 221}, {Qt::Key_QuoteDbl, 222},  {Qt::Key_AsciiTilde, 192},
               {Qt::Key_Menu, 0}};
  for (const auto& c : cases) EXPECT_EQ(VirtualKeyOf(c.qt), c.vk) << std::hex << c.qt;
}

}  // namespace
