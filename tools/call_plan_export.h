// postcard_dump --calls: the native method calls a trace shows, one line per
// modem request, with what the caller passed and what Java received (the
// code, and for a fix the arguments of location_report), so that a re-run
// of the same calls against the current library can be compared with the
// capture call by call. The line format (tokens separated by one space):
//
//   getKelFix THREAD CALL WORD CODE -
//   getKelFix THREAD CALL WORD CODE fix TECH_VALID TECH LAT_VALID LAT LON_VALID LON
//             UNC_VALID UNC TS_VALID TS          (TS "local": the library's clock)
//   coarse THREAD CALL CODE LAT LON HEPE         (request 57 of sendWiFiFix)
//   wifi THREAD CALL CODE POS_VALID LAT LON HEPE placeholder
//   wifi THREAD CALL CODE POS_VALID LAT LON HEPE N MAC RSSI CHANNEL ...
//   other THREAD CALL ID                         (a request no native method sends)
//
// THREAD is "-" in a trace without thread ids. CODE is the recorded code, or
// for a first-version trace the code the answer implies. Numbers are written
// so that Java reads them back exactly (%.17g, %.9g; NaN, Infinity and
// -Infinity by those names).
#ifndef OMBRIX_TOOLS_CALL_PLAN_EXPORT_H
#define OMBRIX_TOOLS_CALL_PLAN_EXPORT_H

#include <stdio.h>

#include "trace_exchange.h"

namespace trace_tools {

class CallPlanExport : public ombrix_trace::ExchangeSink {
 public:
  explicit CallPlanExport(FILE* out) : out(out) {}
  void exchange(const ombrix_trace::Exchange& e) override;
  void end(uint64_t cards, const char* damage, uint64_t offset, bool torn) override;

 private:
  FILE* out;
};

}  // namespace trace_tools

#endif  // OMBRIX_TOOLS_CALL_PLAN_EXPORT_H
