// The recent-files list: kept in the settings, shown in the File menu.
#include "frontend/recent.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "frontend/desktop.h"
#include "frontend/settings.h"
#include "host/window.h"

namespace {

std::string SettingName(int index) {
  return "Recent" + std::to_string(index);
}

std::vector<std::string> Stored() {
  std::vector<std::string> list;
  for (int i = 0; i < kRecentFiles; ++i) {
    char path[4096];
    if (GetSettingText(SettingName(i).c_str(), path, sizeof path) && *path) list.emplace_back(path);
  }
  return list;
}

void Store(const std::vector<std::string>& list) {
  for (int i = 0; i < kRecentFiles; ++i)
    PutSettingText(SettingName(i).c_str(), i < static_cast<int>(list.size()) ? list[i].c_str() : "");
}

// "&1 /games/a.gba": a number to pick it by, and the path's own ampersands
// doubled so that the menu does not take them for one.
std::string MenuText(int index, const std::string& path) {
  std::string text = index < 9 ? "&" + std::to_string(index + 1) + " " : "1&0 ";
  for (char c : path) text += c == '&' ? std::string("&&") : std::string(1, c);
  return text;
}

void ShowList(const std::vector<std::string>& list) {
  for (int i = 0; i < kRecentFiles; ++i)
    HostSetMenuText(kCmdRecent + i, i < static_cast<int>(list.size()) ? MenuText(i, list[i]).c_str() : "");
}

}  // namespace

std::vector<std::string> WithRecent(std::vector<std::string> list, const std::string& path) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  const std::string entry = error ? path : full.lexically_normal().string();
  list.erase(std::remove(list.begin(), list.end(), entry), list.end());
  list.insert(list.begin(), entry);
  if (list.size() > kRecentFiles) list.resize(kRecentFiles);
  return list;
}

std::vector<std::string> RecentFiles() {
  std::vector<std::string> list = Stored();
  const size_t stored = list.size();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [](const std::string& path) {
                              std::error_code error;
                              return !std::filesystem::exists(path, error);
                            }),
             list.end());
  if (list.size() != stored) Store(list);
  return list;
}

void NoteRecentFile(const char* path) {
  const std::vector<std::string> list = WithRecent(Stored(), path);
  Store(list);
  ShowList(list);
}

void ShowRecentFiles() {
  ShowList(RecentFiles());
}
