// A session kept past the sink's call that showed it: the pairer's views of
// its header's texts are valid during that call only, so they are copied
// into strings of the keeper's own, which the kept session's views show.
//
//   KeptSession kept;
//   void header(const TraceSession& s) override { kept.keep(s); }
//   ... later: put_json_wall(&kept.session(), ns, out);
#ifndef OMBRIX_TOOLS_KEPT_SESSION_H
#define OMBRIX_TOOLS_KEPT_SESSION_H

#include <string>

#include "trace_exchange.h"

namespace trace_tools {

class KeptSession {
 public:
  KeptSession() = default;
  // Its views point into its own strings: never copied or moved.
  KeptSession(const KeptSession&) = delete;
  KeptSession& operator=(const KeptSession&) = delete;

  void keep(const ombrix_trace::TraceSession& session);
  // A session without header until keep() is called.
  const ombrix_trace::TraceSession& session() const { return kept; }

 private:
  ombrix_trace::TraceSession kept;
  std::string library, boot_id, process, label, build, firmware;
};

}  // namespace trace_tools

#endif  // OMBRIX_TOOLS_KEPT_SESSION_H
