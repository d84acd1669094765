// Writing a file so that its previous version survives every failure: the new
// contents go to a temporary file beside it, which takes the old one's name only
// after it was written, flushed to disk and closed completely.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <string>

struct ReplaceFile {
  std::string target;  // the name being replaced (a symbolic link's target)
  std::string temp;
  int fd = -1;
  gzFile gz = nullptr;  // set when writing gzip-compressed
  bool failed = false;
};

// The temporary is "<name>.new-XXXXXX", its name part shortened when the whole
// would pass the file system's 255-byte limit. On failure errno says why.

// 0 when the temporary file cannot be made; nothing has changed then.
int BeginReplace(ReplaceFile& file, const char* name, bool compressed);
// 0 on a short write; the file is then only discarded by FinishReplace.
int WriteReplace(ReplaceFile& file, const void* data, size_t size);
// Ends the compressed part of a compressed file: what WriteReplace writes next
// follows the gzip stream as it is. 0 when the compressor's last blocks could
// not be written.
int EndCompressed(ReplaceFile& file);
// 1 when the new file is in place; 0 leaves the old file as it was.
int FinishReplace(ReplaceFile& file);
void CancelReplace(ReplaceFile& file);

// Deletes the temporaries a killed run left beside name. Only for a file no
// other process is replacing now.
void RemoveStaleTemporaries(const char* name);
