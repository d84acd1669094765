// The settings store, the file dialogs and registering file extensions.
#pragma once

#include <cstdint>

// The stored value if there is one and it is a 32-bit number, else def.
uint32_t GetSetting(const char* name, uint32_t def);
// Stores a 32-bit number; 0 on success, else the store's error code.
int PutSetting(const char* name, uint32_t value);
// Reads up to size bytes of a stored text into buffer; buffer, or null when
// there is no such text.
char* GetSettingText(const char* name, char* buffer, int size);
int PutSettingText(const char* name, const char* text);  // 0 on success

// AskFile options.
enum : int {
  kAskFileSave = 1,      // a save dialog (else an open dialog)
  kAskFileRegister = 2,  // offer to register the extension (open dialogs)
};

// File filters: a label and its patterns, pairs of zero-ended strings, the
// list ended by an empty label.
#define MIRL_ALL_FILES "All Files (*.*)\0*.*\0"
inline constexpr char kFilterCartridges[] = "Cartridge Files (*.gba)\0*.gba;*.gba.gz\0" MIRL_ALL_FILES;
// The open dialog's: its first entry as it always was, then the inputs that
// came later, each kind on its own.
inline constexpr char kFilterSupported[] =
    "Supported Files (*.gba,*.sta)\0*.gba;*.gba.gz;*.sta;*.sta.gz\0"
    "Cartridges (*.gba,*.gba.gz,*.zip)\0*.gba;*.gba.gz;*.zip\0"
    "Patches (*.ips,*.ups,*.bps)\0*.ips;*.ups;*.bps\0"
    "Cheat Lists (*.cht)\0*.cht\0" MIRL_ALL_FILES;
inline constexpr char kFilterStates[] = "State Snapshots (*.sta)\0*.sta;*.sta.gz\0" MIRL_ALL_FILES;
inline constexpr char kFilterMIDI[] = "MIDI Files (*.mid,*.rmi)\0*.mid;*.rmi\0" MIRL_ALL_FILES;
inline constexpr char kFilterAll[] = MIRL_ALL_FILES;
#undef MIRL_ALL_FILES

// The open or save dialog: title null means "Please Choose File", filter null
// all files. It starts from `start` when given, else from the name last chosen
// in a dialog of its kind. Returns the chosen name (a static buffer) or null
// when cancelled.
const char* AskFile(const char* title, const char* filter, int options, const char* start = nullptr);

// Registers ext (".gba") so that the desktop opens such files with the
// program; 0 when that failed.
int AssociateExt(const char* ext, const char* description, int iconIndex);

// The name last chosen in an open dialog ("Filename"); open dialogs start from it.
extern char FileName[256];
// Save dialogs start from their own name.
extern char SaveFileName[256];
