// Where capture's finished cards go: handed, whole, to the library's
// background writer, whose thread appends them to the trace file
// (capture_sink.h). The one hand-over point between building a card and
// writing it.
#ifndef OMBRIX_ADAPTOR_CAPTURE_OUTPUT_H
#define OMBRIX_ADAPTOR_CAPTURE_OUTPUT_H

#include "trace_card_encoder.h"

namespace exchange_trace {

// Hands card over and returns at once; false when the writer's queue of
// cards was full (the card is counted, and said in a dropped card) or no
// card output is open.
bool append_card(const ombrix_trace::EncodedTraceCard& card);

// The trace file was refused or failed (one warning said why): from now on
// no event builds a card.
void stop_capturing();

}  // namespace exchange_trace

#endif  // OMBRIX_ADAPTOR_CAPTURE_OUTPUT_H
