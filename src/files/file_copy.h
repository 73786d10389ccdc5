#pragma once
// Moving the content of one open file into another in place, for the saves that cannot replace
// their target by rename.

#include <sys/types.h>

// Secures the disk blocks that `size` bytes take in the file, without changing its size or content,
// so that writing them later cannot find the disk full. The errno of the failure (ENOSPC when the
// disk has no room for them), or 0.
int ReserveRoom(int fd, off_t size);

// Copies the first `size` bytes of `from` over the start of `to`, inside the system where it can
// (copy_file_range, then sendfile), through a buffer otherwise. The errno of the failure, or 0.
int CopyContent(int from, int to, off_t size);
