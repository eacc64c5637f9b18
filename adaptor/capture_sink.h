// Capture's card output on the library's background writer
// (output_internal.h). The writer's thread opens the trace file (continuing
// an existing one after the walk of its cards and the cut of a torn tail),
// appends each card handed over, the session's header first (the cap,
// rotation, the cut-back after a failed write), and closes the file: a slow
// or stalled disk never holds up a caller or a modem callback. What the
// file rules find (a refusal, a torn tail cut) is a log line like any
// other, handed over from the writer's thread; a refusal or a failure stops
// capture.
//
// While the walk of a long file runs, the cards handed over wait in the
// writer's queue (512 KiB of cards); past that they are dropped, counted,
// and said in a dropped card as soon as there is room.
#ifndef OMBRIX_ADAPTOR_CAPTURE_SINK_H
#define OMBRIX_ADAPTOR_CAPTURE_SINK_H

#include <stddef.h>

#include "capture_identity.h"
#include "capture_settings.h"
#include "output/output_internal.h"

namespace exchange_trace {

// The sink, whose functions the writer's thread calls. It and the file it
// writes are the process's, never destroyed: the writer may call it until
// the process ends.
extern const vx_loc_fw::output::CardSink kCaptureSink;

// Where the sink captures to, and who captures: filled in before
// start_cards.
CaptureSettings* capture_settings();
CaptureIdentity* capture_identity();

// The writer's notice of dropped cards: a note of how many and when, which
// the sink turns into a dropped card. It runs under the writer's lock, so
// it only reads the clock and copies bytes.
size_t note_dropped_cards(unsigned dropped, char* out, size_t capacity);

}  // namespace exchange_trace

#endif  // OMBRIX_ADAPTOR_CAPTURE_SINK_H
