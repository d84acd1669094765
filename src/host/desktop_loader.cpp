// Finding and loading the desktop module (see desktop_module.h).
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "host/desktop_module.h"

std::string DesktopModulePath() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return kDesktopModuleName;  // no /proc: the working folder is all there is
  self[n] = 0;
  return (std::filesystem::path(self).parent_path() / kDesktopModuleName).string();
}

const DesktopHost* LoadDesktopHost(const std::string& path, std::string& error) {
  // Every symbol at once: a module that does not fit this program fails here,
  // with the missing name, rather than in the middle of a run.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = dlerror();
    error = "cannot load the desktop module '" + path + "': " + (why ? why : "unknown error");
    return nullptr;
  }
  using Entry = const DesktopHost* (*)();
  const auto entry = reinterpret_cast<Entry>(dlsym(module, kDesktopHostEntry));
  const DesktopHost* host = entry ? entry() : nullptr;
  if (!host || host->version != kDesktopHostVersion || host->size != static_cast<int>(sizeof(DesktopHost))) {
    error = "the desktop module '" + path + "' does not belong to this program (rebuild it with the program)";
    dlclose(module);
    return nullptr;
  }
  return host;
}
