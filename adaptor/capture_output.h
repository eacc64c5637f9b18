// Where capture's finished cards go: appended, whole, to the trace file
// while capture is on. The one hand-over point between building a card and
// writing it.
#ifndef OMBRIX_ADAPTOR_CAPTURE_OUTPUT_H
#define OMBRIX_ADAPTOR_CAPTURE_OUTPUT_H

#include "trace_card_encoder.h"

namespace exchange_trace {

// Appends card, or, when the file fails, stops capture with one warning.
void append_card(const ombrix_trace::EncodedTraceCard& card);

}  // namespace exchange_trace

#endif  // OMBRIX_ADAPTOR_CAPTURE_OUTPUT_H
