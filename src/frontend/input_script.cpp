// Scripted keypad input, for headless runs and tests.
#include "frontend/input_script.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "cart/regular_file.h"

namespace {

struct KeyName {
  const char* Name;
  uint32_t Bit;
};
constexpr KeyName kKeys[] = {
    {"A", 0x001},
    {"B", 0x002},
    {"SELECT", 0x004},
    {"START", 0x008},
    {"RIGHT", 0x010},
    {"LEFT", 0x020},
    {"UP", 0x040},
    {"DOWN", 0x080},
    {"R", 0x100},
    {"L", 0x200},
    // The window's function keys (F5 the menu, F1 the debugger, ...).
    {"F1", kScriptF1 << 0},
    {"F2", kScriptF1 << 1},
    {"F3", kScriptF1 << 2},
    {"F4", kScriptF1 << 3},
    {"F5", kScriptF1 << 4},
    {"F6", kScriptF1 << 5},
    {"F7", kScriptF1 << 6},
    {"F8", kScriptF1 << 7},
    {"F9", kScriptF1 << 8},
    {"F10", kScriptF1 << 9},
    {"F11", kScriptF1 << 10},
    {"F12", kScriptF1 << 11},
    // Held with a function key for the state slots (Shift+F1 saves slot 1).
    {"SHIFT", kScriptShift},
    {"CTRL", kScriptControl},
    {"BACKSPACE", kScriptBackspace},  // rewind
};

bool ParseKeys(const std::string& text, uint32_t& keys) {
  keys = 0;
  if (text == "-") return true;
  size_t start = 0;
  for (;;) {
    size_t end = text.find('+', start);
    std::string name = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    bool known = false;
    for (const KeyName& key : kKeys) {
      if (name == key.Name) {
        keys |= key.Bit;
        known = true;
      }
    }
    if (!known) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

bool ParseFrame(const std::string& text, uint32_t& frame) {
  if (text.empty() || text.size() > 9) return false;
  frame = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    frame = frame * 10 + static_cast<uint32_t>(c - '0');
  }
  return true;
}

enum class ScriptFile { Read, TooLarge, Unreadable };

// The whole file, read only when it is a regular file of at most
// kMaxScriptBytes; errno says why an unreadable one could not be read.
ScriptFile ReadInputFile(const char* path, std::string& text) {
  int fd = OpenRegularFile(path);
  if (fd < 0) return ScriptFile::Unreadable;
  char piece[0x10000];
  ssize_t got = 0;
  while (text.size() <= kMaxScriptBytes && (got = read(fd, piece, sizeof piece)) > 0)
    text.append(piece, static_cast<size_t>(got));
  int error = errno;
  close(fd);
  if (got < 0) {
    errno = error;
    return ScriptFile::Unreadable;
  }
  return text.size() > kMaxScriptBytes ? ScriptFile::TooLarge : ScriptFile::Read;
}

}  // namespace

uint32_t InputScript::KeysAt(uint32_t frame) const {
  uint32_t keys = 0;
  for (const Step& step : Steps) {
    if (step.Frame > frame) break;
    keys = step.Keys;
  }
  return keys;
}

bool ParseInputScript(const std::string& text, InputScript& script, int& errorLine) {
  script.Steps.clear();
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    std::string frameText, keysText, extra;
    if (!(fields >> frameText)) continue;
    if (frameText[0] == '#') continue;
    InputScript::Step step{};
    bool ok = (fields >> keysText) && !(fields >> extra) && ParseFrame(frameText, step.Frame) &&
              ParseKeys(keysText, step.Keys) &&
              (script.Steps.empty() || script.Steps.back().Frame <= step.Frame);
    if (!ok) {
      errorLine = number;
      script.Steps.clear();
      return false;
    }
    script.Steps.push_back(step);
  }
  return true;
}

bool LoadInputScript(const char* path, InputScript& script) {
  std::string text;
  switch (ReadInputFile(path, text)) {
    case ScriptFile::Read: break;
    case ScriptFile::TooLarge:
      std::fprintf(stderr, "mirl: input script '%s' is larger than %u MB\n", path, kMaxScriptBytes >> 20);
      return false;
    case ScriptFile::Unreadable:
      std::fprintf(stderr, "mirl: cannot read input script '%s': %s\n", path, FileErrorText(errno));
      return false;
  }
  int line = 0;
  if (ParseInputScript(text, script, line)) return true;
  std::fprintf(stderr, "mirl: %s:%d: malformed input line (want \"<frame> <keys>\")\n", path, line);
  return false;
}
