#include "cart/replacefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The new file keeps the old one's permissions, or gets the usual ones.
mode_t ModeFor(const std::string& target) {
  struct stat old;
  if (stat(target.c_str(), &old) == 0) return old.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Renaming over a symbolic link would replace the link, not the file it names.
std::string ResolveTarget(const char* name) {
  struct stat link;
  if (lstat(name, &link) == 0 && S_ISLNK(link.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(name, resolved)) return resolved;
  }
  return name;
}

constexpr char kTempMark[] = ".new-";
constexpr size_t kTempRandom = 6;  // the XXXXXX
constexpr size_t kNameMax = 255;

// Splits a path into its folder ("." when none) and its last part.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string LastPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The temporary's name without its random part: the target's last part, cut
// so that the whole name stays within the limit.
std::string TempStem(const std::string& target) {
  const size_t room = kNameMax - (sizeof kTempMark - 1) - kTempRandom;
  std::string base = LastPart(target);
  if (base.size() > room) base.resize(room);
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  return folder + base + kTempMark;
}

// close and unlink while cleaning up must not replace the error being reported.
struct KeepErrno {
  int saved = errno;
  ~KeepErrno() { errno = saved; }
};

void SyncDirectory(const std::string& path) {
  const int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);  // best effort: the rename itself already happened
  close(fd);
}

}  // namespace

int BeginReplace(ReplaceFile& file, const char* name, bool compressed) {
  file = ReplaceFile{};
  if (!name || !*name) return 0;
  file.target = ResolveTarget(name);
  file.temp = TempStem(file.target) + std::string(kTempRandom, 'X');
  file.fd = mkstemp(file.temp.data());
  if (file.fd < 0) return 0;
  fchmod(file.fd, ModeFor(file.target));
  if (compressed) {
    // gzclose closes its descriptor; a second one stays open for fsync.
    const int gzfd = dup(file.fd);
    file.gz = gzfd < 0 ? nullptr : gzdopen(gzfd, "wb");
    if (!file.gz) {
      const KeepErrno keep;
      if (gzfd >= 0) close(gzfd);
      CancelReplace(file);
      return 0;
    }
  }
  return 1;
}

int WriteReplace(ReplaceFile& file, const void* data, size_t size) {
  if (file.failed || file.fd < 0) return 0;
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const size_t chunk = size < (1u << 30) ? size : (1u << 30);
    ssize_t written;
    if (file.gz) {
      written = gzwrite(file.gz, bytes, static_cast<unsigned>(chunk));
    } else {
      written = write(file.fd, bytes, chunk);
      if (written < 0 && errno == EINTR) continue;
    }
    if (written <= 0) {
      file.failed = true;
      return 0;
    }
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return 1;
}

int EndCompressed(ReplaceFile& file) {
  // The compressor's last blocks are written here, so this can fail too. Its
  // descriptor shares the file offset, so plain writes go on after them.
  if (file.gz && gzclose(file.gz) != Z_OK) file.failed = true;
  file.gz = nullptr;
  return !file.failed;
}

int FinishReplace(ReplaceFile& file) {
  if (file.fd < 0) return 0;
  EndCompressed(file);
  const bool written = !file.failed;
  if (!file.failed && fsync(file.fd) != 0) file.failed = true;
  int error = file.failed && written ? errno : 0;
  if (close(file.fd) != 0) {
    if (!file.failed) error = errno;
    file.failed = true;
  }
  file.fd = -1;
  if (!file.failed && rename(file.temp.c_str(), file.target.c_str()) != 0) {
    error = errno;
    file.failed = true;
  }
  if (file.failed) {
    unlink(file.temp.c_str());
    if (error) errno = error;  // else the write's own errno still holds
    return 0;
  }
  SyncDirectory(file.target);
  return 1;
}

void CancelReplace(ReplaceFile& file) {
  const KeepErrno keep;
  if (file.gz) gzclose(file.gz);
  file.gz = nullptr;
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
  if (!file.temp.empty()) unlink(file.temp.c_str());
  file.failed = true;
}

void RemoveStaleTemporaries(const char* name) {
  if (!name || !*name) return;
  const std::string stem = TempStem(ResolveTarget(name));
  const std::string folder = FolderOf(stem), prefix = LastPart(stem);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const size_t length = std::strlen(entry->d_name);
    if (length != prefix.size() + kTempRandom || std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0)
      continue;
    const std::string path = folder + "/" + entry->d_name;
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) unlink(path.c_str());
  }
  closedir(dir);
}
