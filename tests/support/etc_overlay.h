// Runs a piece of test code in a child process that sees its own
// "/etc/ombrix.conf": the child gets a private mount namespace in which an
// overlay on /etc holds the fixture (or hides any existing file). The
// machine's own /etc is never written. Needs root (as in CI).
#ifndef OMBRIX_TESTS_ETC_OVERLAY_H
#define OMBRIX_TESTS_ETC_OVERLAY_H

#include <functional>
#include <string>

namespace test_support {

// Exit status of the child when the overlay could not be set up.
const int kOverlayUnavailable = 77;

// True when this process may create mount namespaces (root).
bool can_overlay_etc();

// Runs body in a forked child whose /etc/ombrix.conf holds contents, or does
// not exist when contents is null. Returns body's result (0..255), or
// kOverlayUnavailable, or -1 when the child died.
int run_with_ombrix_conf(const char* contents, const std::function<int()>& body);

// The same, with whatever make creates at the path it is given (a FIFO, a
// directory, a device) as /etc/ombrix.conf; make returns false when it
// could not.
int run_with_ombrix_conf_made(const std::function<bool(const std::string& path)>& make,
                              const std::function<int()>& body);

}  // namespace test_support

#endif  // OMBRIX_TESTS_ETC_OVERLAY_H
