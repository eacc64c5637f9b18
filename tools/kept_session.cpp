// A session's copy; see kept_session.h.
#include "kept_session.h"

namespace trace_tools {

namespace {

ombrix_trace::OptionalText copy(const ombrix_trace::OptionalText& text, std::string* into) {
  if (!text.present()) return ombrix_trace::OptionalText();
  *into = text.c_str();
  return ombrix_trace::OptionalText(into->c_str());
}

}  // namespace

void KeptSession::keep(const ombrix_trace::TraceSession& session) {
  kept = session;
  library = session.library.c_str();
  kept.library = ombrix_trace::TextView(library.c_str());
  const ombrix_trace::TraceIdentity& from = session.identity;
  ombrix_trace::TraceIdentity& to = kept.identity;
  to.boot_id = copy(from.boot_id, &boot_id);
  to.process = copy(from.process, &process);
  to.label = copy(from.label, &label);
  to.build = copy(from.build, &build);
  to.firmware = copy(from.firmware, &firmware);
}

}  // namespace trace_tools
