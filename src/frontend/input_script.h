// Scripted keypad input for runs without a keyboard: lines "<frame> <keys>",
// keys a '+'-joined list of LEFT RIGHT UP DOWN A B L R START SELECT, the
// window's function keys F1..F12, the modifiers SHIFT and CTRL (pressed
// before the function keys of the same frame) and BACKSPACE (rewind), or '-'
// for none. The keys hold from the end of that frame until the next line's frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Function key Fn is bit kScriptF1 << (n - 1) of a step's keys.
constexpr uint32_t kScriptF1 = 1u << 16;
constexpr int kScriptFunctionKeys = 12;
constexpr uint32_t kScriptShift = kScriptF1 << kScriptFunctionKeys;
constexpr uint32_t kScriptControl = kScriptShift << 1;
constexpr uint32_t kScriptBackspace = kScriptControl << 1;

struct InputScript {
  struct Step {
    uint32_t Frame;
    uint32_t Keys;  // the buttons in KEYSTAT bit order and the function keys, 1 = pressed
  };
  std::vector<Step> Steps;  // frames in ascending order

  // Keys pressed at the end of frame `frame` (counting from 1).
  uint32_t KeysAt(uint32_t frame) const;
};

// Parses the script text. On a malformed line returns false and sets
// errorLine to its number (from 1); blank lines and lines starting with '#'
// are skipped.
bool ParseInputScript(const std::string& text, InputScript& script, int& errorLine);
// A script of a line per change needs far less; a larger file is refused
// rather than read into memory.
constexpr uint32_t kMaxScriptBytes = 16u << 20;

// Reads and parses a regular file of at most kMaxScriptBytes; prints what is wrong (with the line number) and
// returns false when it cannot be used.
bool LoadInputScript(const char* path, InputScript& script);
