// Opening the file a mode writes (the page of --html) as a new output that
// is never written through a symbolic link and is never the trace being read.
#ifndef OMBRIX_TOOLS_PAGE_FILE_H
#define OMBRIX_TOOLS_PAGE_FILE_H

#include <stdio.h>

// Opens path for writing, creating it (mode 0666 less the umask) or emptying
// it: a symbolic link at path is refused, never followed, and a path that
// names the very file input reads is refused before anything is cut. Returns
// null after one line on err naming path and the reason.
FILE* open_page_file(const char* path, FILE* input, FILE* err);

#endif  // OMBRIX_TOOLS_PAGE_FILE_H
