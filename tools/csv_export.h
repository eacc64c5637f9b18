// postcard_dump --csv: one row per exchange of a trace under a header row,
// for spreadsheets; cells a row does not have are empty.
#ifndef OMBRIX_TOOLS_CSV_EXPORT_H
#define OMBRIX_TOOLS_CSV_EXPORT_H

#include <stdio.h>

#include "trace_exchange.h"

namespace trace_tools {

class CsvExport : public ombrix_trace::ExchangeSink {
 public:
  // Writes the header row; with_reference adds the columns error_m,
  // within_uncertainty and reference (postcard_dump --reference), before
  // the last two, trace_id and label.
  explicit CsvExport(FILE* out, bool with_reference = false);
  void exchange(const ombrix_trace::Exchange& e) override;

 private:
  FILE* out;
};

}  // namespace trace_tools

#endif  // OMBRIX_TOOLS_CSV_EXPORT_H
