// The built-in menu: the main menu and its file, hardware, audio and input
// pages. Every page is a PickList over a text whose "%c" marks show the options
// that are on.
#include "frontend/menu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cart/backup.h"
#include "cart/cart.h"
#include "cart/cheats.h"
#include "cart/snapshot.h"
#include "frontend/desktop.h"
#include "frontend/frontend.h"
#include "frontend/menu_internal.h"
#include "frontend/replay.h"
#include "frontend/toolkit.h"
#include "machine/machine.h"
#include "sound/midilog.h"

namespace menu {

char Mark(bool on) {
  return on ? static_cast<char>(kGlyphCheck) : ' ';
}

const char* PageList(char* text) {
  for (char* p = text; *p; ++p)
    if (*p == '\n') *p = 0;
  return text;
}

void ErrorBox(const char* message, const char* reason) {
  char list[256] = {};
  const int n = std::snprintf(list, sizeof list - 2, "%s", message);
  if (reason && n >= 0 && n < static_cast<int>(sizeof list) - 3)
    std::snprintf(list + n + 1, sizeof list - 2 - n - 1, "%s", reason);  // the last zero ends the list
  NoticeBox(-1, -1, -1, -1, 0x7FFF, 0x6000, "Error", list);
}

}  // namespace menu

using namespace menu;

namespace {

// Options that need a reset to take effect: real-time clock, tilt sensor, NDS
// mode and the direct-sound method.
constexpr uint32_t kResetBits = kModeRTC | kModeTilt | kModeNDS | kSoundMethodBits;

// A Mode word that selects only the given cheat format, for SaveCheats.
constexpr uint32_t CheatMode(int format) {
  return WithCheatFormat(0, format);
}

constexpr uint16_t kLoadSelector = 0x7FF2;
constexpr uint16_t kSaveSelector = 0x7E52;

// The soundtrack log file name chosen here outlives the menu: it becomes the
// log name setting.
char SoundtrackName[256];

enum MainItem {
  kLoadFile = 1,
  kSaveFile = 2,
  kSlots = 3,
  kHardware = 4,
  kAudio = 5,
  kInput = 6,
  kCheats = 7,
  kLogSoundtrack = 9,
  kMIDIDrums = 10,
  kReset = 12,
  kQuit = 13,
  kDone = 15,
};

// Each page returns true when the menu closes, false when Esc on the page (or
// in a dialog it opened) goes back to the main menu.

void ShowLoadError(const char* text) {
  ErrorBox(text);
}

bool LoadFile() {
  const char* name = PickFile(0, kLoadSelector, ".gba\0.gba.gz\0.sta\0.gsa\0.cht\0.ips\0");
  if (!name) return false;
  OpenFileCommand(name, ShowLoadError, "Cannot load file.");
  return true;
}

// The selectors of the Save File page: a cancelled one goes back to the page.
bool SaveFilePage() {
  char text[] =
      "Save File\nEmulation state\nVBA EEPROM/FlashROM\n \nGameShark v1 cheats\nGameShark v3 cheats\n \n"
      "MIDI soundtrack\n";
  const char* list = PageList(text);
  for (int item = 1;;) {
    item = PickList(-1, -1, -1, -1, 0, 0x4BFF, list, item);
    const char* name = nullptr;
    switch (item) {
      case 0: return false;
      case 1:
        if (!(name = PickFile(0, kSaveSelector, ".sta\0"))) break;
        if (!SaveStateFile(name)) ErrorBox("Cannot save state.", StateWriteFailure());
        return true;
      case 2:
        if (!(name = PickFile(0, kSaveSelector, ".sav\0"))) break;
        if (!SaveVBA(name)) ErrorBox("Cannot save in VBA format.");
        return true;
      case 4:
      case 5:
        if (!(name = PickFile(0, kSaveSelector, ".gsa\0"))) break;
        if (!SaveCheats(name, CheatMode(item == 4 ? kCheatsGSv1 : kCheatsGSv3)))
          ErrorBox("Cannot save GameShark cheats.");
        return true;
      case 7:
        if (!(name = PickFile(0, kSaveSelector, ".mid\0.rmi\0"))) break;
        if (std::strlen(name) > 255) {
          ErrorBox("Name too long.");
          return true;
        }
        std::snprintf(SoundtrackName, sizeof SoundtrackName, "%s", name);
        LogFileName = SoundtrackName;
        SetLogName(SoundtrackName);
        LogSound(1);
        return true;
      default: break;  // the blank rows
    }
  }
}

// Leaves an options page: a change that needs the hardware rebuilt resets the
// machine with the new settings, anything else is just stored.
void StoreOptions(uint32_t mode, int32_t promBits) {
  if (((mode ^ Mode) & kResetBits) == 0 && promBits == PROMBits)
    Mode = mode;
  else
    ResetCommand(mode, promBits, SRAMBits, false);
}

bool HardwarePage() {
  uint32_t m = Mode;
  int32_t p = PROMBits;
  char text[kPageSize];
  int item = 1;
  for (;;) {
    std::snprintf(
        text, sizeof text,
        "Hardware Options\nReal-time clock    %c\nTilt sensor chip   %c\n  \n6bit EEPROM chip   %c\n"
        "14bit EEPROM chip  %c\n  \nFlashROM ID     %04X\n  \nGuess FlashROM ID  %c\n"
        "Check cart CMP     %c\n  \nDone\n",
        Mark(m & kModeRTC), Mark(m & kModeTilt), Mark(p == 6), Mark(p == 14), FlashID, Mark(m & kModeGuessHW),
        Mark(m & kModeCheckCart));
    item = PickList(-1, -1, -1, -1, 0, 0x4BF2, PageList(text), item);
    if (item == 0 || item == 12) break;
    switch (item) {
      case 1: m = (m ^ kModeRTC) & ~kModeTilt; break;
      case 2: m = (m ^ kModeTilt) & ~kModeRTC; break;
      case 4: p = 6; break;
      case 5: p = 14; break;
      case 7: {
        char id[5];
        if (AskText(-1, -1, 0, 0x7FF2, "FlashROM ID", id, kAskHexDigits | sizeof id)) {
          if (const uint32_t value = static_cast<uint32_t>(std::strtoul(id, nullptr, 16))) FlashID = value;
        }
        break;
      }
      case 9: m ^= kModeGuessHW; break;
      case 10: m ^= kModeCheckCart; break;
      default: break;
    }
  }
  StoreOptions(m, p);
  return item != 0;
}

bool AudioPage() {
  uint32_t m = Mode;
  char text[kPageSize];
  int item = 1;
  for (;;) {
    const uint32_t method = SoundMethod(m);
    std::snprintf(text, sizeof text,
                  "Audio Options\nDo not render sound  %c\nAuto render sound    %c\nRender sound well    %c\n"
                  "Render sound fast    %c\n  \nDone\n",
                  Mark(method == 0), Mark(method == 1), Mark(method == 2), Mark(method == 3));
    item = PickList(-1, -1, -1, -1, 0, 0x4BFF, PageList(text), item);
    if (item == 0 || item == 6) break;
    if (item >= 1 && item <= 4) m = WithSoundMethod(m, uint32_t(item - 1));
  }
  StoreOptions(m, PROMBits);
  return item != 0;
}

bool InputPage() {
  constexpr uint32_t kAutofire[5] = {0, kAutofireA, kAutofireB, kAutofireL, kAutofireR};
  char text[kPageSize];
  int item = 1;
  for (;;) {
    std::snprintf(text, sizeof text,
                  "Input Options\nAutofire on FIRE-A  %c\nAutofire on FIRE-B  %c\nAutofire on FIRE-L  %c\n"
                  "Autofire on FIRE-R  %c\n  \nDone\n",
                  Mark(Mode & kAutofire[1]), Mark(Mode & kAutofire[2]), Mark(Mode & kAutofire[3]),
                  Mark(Mode & kAutofire[4]));
    item = PickList(-1, -1, -1, -1, 0, 0x7E5F, PageList(text), item);
    if (item == 0 || item == 6) break;
    if (item >= 1 && item <= 4) Mode ^= kAutofire[item];
  }
  return item != 0;
}

// The main menu's items that open a page (or the load selector).
struct PageItem {
  int item;
  bool (*open)();
};
constexpr PageItem kPages[] = {{kLoadFile, LoadFile},   {kSaveFile, SaveFilePage}, {kSlots, SlotsPage},
                               {kHardware, HardwarePage}, {kAudio, AudioPage},       {kInput, InputPage},
                               {kCheats, CheatPage}};

}  // namespace

void BuiltInMenu() {
  char text[kPageSize];
  for (int item = 1;;) {
    std::snprintf(
        text, sizeof text,
        "Mirl\nLoad file\nSave file\nState slots\nHardware options\nAudio options\nInput options\nCheat codes\n"
        "  \nLog soundtrack    %c\nHit MIDI drums    %c\n  \nReset emulator\nQuit emulator\n  \nDone\n",
        Mark(LogSound(3)), Mark(Mode & kModeMIDIDrums));
    item = PickList(-1, -1, -1, -1, 0, 0x7FFF, PageList(text), item);
    if (item == 0 || item == kDone) return;
    // Esc on a page comes back here, with the pointer on the page's item.
    for (const PageItem& page : kPages)
      if (page.item == item && page.open()) return;
    switch (item) {
      case kLogSoundtrack: LogSound(2); break;
      case kMIDIDrums: Mode ^= kModeMIDIDrums; break;
      case kReset: ResetCommand(Mode, PROMBits, SRAMBits, false); return;
      case kQuit: QuitFlag = 1; return;
      default: break;  // the pages and the blank rows
    }
  }
}
