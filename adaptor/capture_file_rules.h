// The rules capture's file is opened under, checked on the open descriptor:
// the file holds the user's positions, and a reader must be able to read
// every card in it.
//
// - Opened with O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY: never
//   through a symbolic link, never waiting (a FIFO without a reader would
//   block an open for writing), never becoming the process's terminal, not
//   inherited by children. fstat must say it is a regular file.
// - An existing file is continued only when the process's own user owns it
//   and no permission bit is set for group or others; anything else is left
//   untouched. New files are created 0600.
// - One writer per file: an exclusive open-file-description lock on the
//   whole file (F_OFD_SETLK), held as long as the descriptor is open. A file
//   another process holds is left to it.
// - Before a file is continued its cards are walked once. A file larger
//   than any capture writes (kTraceLargestMaxBytes) or that does not begin
//   with a whole trace card is not a trace, and damage inside is left as it
//   is; a torn tail (the last card cut short by the end of the
//   file, or a run of zero bytes the file system never filled) is cut back
//   to the last whole card, with one warning naming the bytes removed.
//
// A refusal leaves the file as it was and says why in one warning.
#ifndef OMBRIX_ADAPTOR_CAPTURE_FILE_RULES_H
#define OMBRIX_ADAPTOR_CAPTURE_FILE_RULES_H

#include <stdint.h>

#include "exchange_trace_warning.h"

namespace exchange_trace {

enum OpenMode {
  kContinueOrCreate,  // capture's first file: an existing trace is continued
  kCreateOnly,        // a rotation's new file: nothing may be at the path
};

// The descriptor, open for appending and locked, with *size the file's
// length after any cut; or -1 with the reason in why.
int open_trace_file(const char* path, OpenMode mode, uint64_t* size, Warning* why);

}  // namespace exchange_trace

#endif  // OMBRIX_ADAPTOR_CAPTURE_FILE_RULES_H
