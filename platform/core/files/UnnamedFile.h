#pragma once

#include <QByteArray>

#include "kxcore_export.h"

namespace kx {

// A file with no name in a folder (Linux O_TMPFILE): it vanishes with the last descriptor, also
// when the process is killed, and can still be given a name with linkUnnamedFile().
//
// Returns the descriptor (read and write, close-on-exec), or -1 with errno set. errno is
// EOPNOTSUPP when the folder's file system offers no such files; every other value is a
// failure of the folder itself (missing, not a folder, not writable).
KXCORE_EXPORT int openUnnamedFile(const QByteArray& folder, unsigned mode);

// Gives the unnamed file open as fd the name path (which must not exist yet); false with errno.
KXCORE_EXPORT bool linkUnnamedFile(int fd, const QByteArray& path);

// A name by which writers that open files themselves reach the open file fd, or empty when the
// system offers none.
KXCORE_EXPORT QByteArray descriptorPath(int fd);

// Scratch space in folder that never outlives the process: unnamed where the file system
// offers it, else a file removed right after it was created. -1 with errno on failure.
KXCORE_EXPORT int openScratchFile(const QByteArray& folder);

} // namespace kx
