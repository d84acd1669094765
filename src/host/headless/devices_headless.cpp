// The headless dialogs, settings, joysticks, timer and associations, and the
// call that installs the whole headless host.
#include <algorithm>
#include <deque>
#include <map>
#include <string>

#include "host/associate.h"
#include "host/dialogs.h"
#include "host/headless/host_headless.h"
#include "host/settings.h"
#include "host/timer.h"
#include "host/window.h"

void UseHeadlessWindow();  // window_headless.cpp

namespace {

// ---- dialogs ----
std::deque<int> Answers;
std::deque<std::string> FileNames;
int AssociateResult = 0;
std::vector<HeadlessBox> Boxes;
std::vector<HeadlessFileDialog> FileDialogs;
std::vector<std::string> Urls;
std::vector<std::string> Associations;

int AskFile(int save, const char* title, const char* filters, const char* start, char* name, int size) {
  std::string list;
  for (const char* p = filters; *p; p += std::char_traits<char>::length(p) + 1) list += std::string(p) + "|";
  FileDialogs.push_back({save, title, list, start});
  if (FileNames.empty()) return 0;
  const std::string chosen = FileNames.front();
  FileNames.pop_front();
  chosen.copy(name, size - 1);
  name[std::min<size_t>(chosen.size(), size - 1)] = 0;
  return 1;
}
int MessageBox(const char* caption, const char* text, int buttons, int icon) {
  Boxes.push_back({caption, text, buttons, icon});
  if (Answers.empty()) return kAnswerCancel;
  const int answer = Answers.front();
  Answers.pop_front();
  return answer;
}
int OpenUrl(const char* url) {
  Urls.push_back(url);
  return 1;
}
int Associate(const char* ext, const char*, int) {
  Associations.push_back(ext);
  return AssociateResult;
}

// ---- settings ----
struct Value {
  bool text;
  uint32_t number;
  std::string string;
};
std::map<std::string, Value> Settings;

int GetNumber(const char* name, uint32_t* value) {
  const auto it = Settings.find(name);
  if (it == Settings.end() || it->second.text) return 0;
  *value = it->second.number;
  return 1;
}
int PutNumber(const char* name, uint32_t value) {
  Settings[name] = {false, value, {}};
  return 0;
}
int GetText(const char* name, char* buffer, int size) {
  const auto it = Settings.find(name);
  if (it == Settings.end() || !it->second.text) return 0;
  const size_t n = it->second.string.copy(buffer, size - 1);
  buffer[n] = 0;
  return 1;
}
int PutText(const char* name, const char* text) {
  Settings[name] = {true, 0, text};
  return 0;
}

// ---- joysticks ----
struct Stick {
  int32_t x = 0, y = 0;
  uint32_t buttons = 0;
  bool broken = false;
  bool isPad = false;  // a game controller, whose pad word follows
  uint32_t pad = 0;
};
int StickCount = 0;
bool SticksChanged = false;
JoystickRange StickRange{0, 65535, 0, 65535};
Stick Sticks[4];

int Count() {
  return StickCount;
}
int Range(int index, JoystickRange* range) {
  if (index < 0 || index >= StickCount || Sticks[index].broken) return 0;
  *range = StickRange;
  return 1;
}
int Read(int index, int32_t* x, int32_t* y, uint32_t* buttons) {
  if (index < 0 || index >= StickCount || Sticks[index].broken) return 0;
  *x = Sticks[index].x;
  *y = Sticks[index].y;
  *buttons = Sticks[index].buttons;
  return 1;
}
int ReadPad(int index, uint32_t* pad) {
  if (index < 0 || index >= StickCount || Sticks[index].broken || !Sticks[index].isPad) return 0;
  *pad = Sticks[index].pad;
  return 1;
}
int Changed() {
  const bool changed = SticksChanged;
  SticksChanged = false;
  return changed;
}

// ---- timer: every tick is due at once ----
int TimerPeriod = 0;
int StartTimer(int periodMs) {
  TimerPeriod = periodMs;
  return 1;
}
void StopTimer() {
  TimerPeriod = 0;
}
int TakeTick() {
  return 1;
}
void WaitTick(int) {}

const DialogHost kDialogs = {AskFile, MessageBox, OpenUrl};
const SettingsHost kSettings = {GetNumber, PutNumber, GetText, PutText};
const JoystickHost kJoysticks = {Count, Range, Read, ReadPad, Changed};
const TimerHost kTimer = {StartTimer, StopTimer, TakeTick, WaitTick};
const AssociateHost kAssociate = {Associate};

}  // namespace

void UseHeadlessHost() {
  UseHeadlessWindow();
  SetDialogHost(&kDialogs);
  SetSettingsHost(&kSettings);
  SetJoystickHost(&kJoysticks);
  SetTimerHost(&kTimer);
  SetAssociateHost(&kAssociate);
}

void ResetHeadlessDialogs() {
  Answers.clear();
  FileNames.clear();
  AssociateResult = 0;
  Boxes.clear();
  FileDialogs.clear();
  Urls.clear();
  Associations.clear();
}

void ScriptAnswer(int answer) {
  Answers.push_back(answer);
}
void ScriptFileName(const char* name) {
  FileNames.push_back(name);
}
void ScriptAssociateResult(int result) {
  AssociateResult = result;
}
const std::vector<HeadlessBox>& HeadlessBoxes() {
  return Boxes;
}
const std::vector<HeadlessFileDialog>& HeadlessFileDialogs() {
  return FileDialogs;
}
const std::vector<std::string>& HeadlessUrls() {
  return Urls;
}
const std::vector<std::string>& HeadlessAssociations() {
  return Associations;
}

void ClearHeadlessSettings() {
  Settings.clear();
}
void SetHeadlessJoysticks(int count, const JoystickRange& range) {
  StickCount = std::min(std::max(count, 0), 4);
  StickRange = range;
  for (Stick& s : Sticks) s = Stick{};
  SticksChanged = false;
}
void PlugHeadlessJoysticks(int count) {
  StickCount = std::min(std::max(count, 0), 4);
  SticksChanged = true;
}
void SetHeadlessPad(int index, uint32_t pad) {
  if (index < 0 || index >= 4) return;
  Sticks[index].isPad = true;
  Sticks[index].pad = pad;
}
void SetHeadlessJoystick(int index, int32_t x, int32_t y, uint32_t buttons) {
  if (index < 0 || index >= 4) return;
  Sticks[index].x = x;
  Sticks[index].y = y;
  Sticks[index].buttons = buttons;
}
void SetHeadlessJoystickBroken(int index, bool broken) {
  if (index >= 0 && index < 4) Sticks[index].broken = broken;
}
int HeadlessTimerPeriod() {
  return TimerPeriod;
}
