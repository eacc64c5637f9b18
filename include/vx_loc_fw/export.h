// What the library exports. It is built with hidden visibility, so only what
// these marks name reaches other code: a public header wraps its declarations
// in VX_LOC_FW_EXPORTS_BEGIN / VX_LOC_FW_EXPORTS_END, a single declaration
// outside such a header takes VX_LOC_FW_EXPORT, and a member of an exported
// class that is not part of the interface takes VX_LOC_FW_HIDDEN.
#ifndef VX_LOC_FW_EXPORT_H
#define VX_LOC_FW_EXPORT_H

#define VX_LOC_FW_EXPORT __attribute__((visibility("default")))
#define VX_LOC_FW_HIDDEN __attribute__((visibility("hidden")))

#define VX_LOC_FW_EXPORTS_BEGIN _Pragma("GCC visibility push(default)")
#define VX_LOC_FW_EXPORTS_END _Pragma("GCC visibility pop")

#endif  // VX_LOC_FW_EXPORT_H
