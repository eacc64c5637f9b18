// Runs postcard_dump's traces in parallel while their output stays as a
// single run would write it: each trace's lines together, the traces in the
// order they were named.
//
// A job writes into streams of its own, unlinked scratch files in TMPDIR
// (or the system's temporary directory), which the calling thread copies to
// the final streams once every job before it has been copied; at most two
// jobs a worker hold scratch files at a time (fewer, and so fewer workers,
// when the process may not open that many files), so the disk they take is
// bounded by the output of that many traces. With one worker or one job,
// every job writes straight to the final streams and no scratch file is made.
//
//   int worst = run_ordered_jobs(inputs.size(), workers, {stdout}, stderr,
//                                [&](size_t k, FILE* const* outs, FILE* err) { return dump(inputs[k], outs[0], err); });
#ifndef OMBRIX_TOOLS_ORDERED_JOBS_H
#define OMBRIX_TOOLS_ORDERED_JOBS_H

#include <stddef.h>
#include <stdio.h>

#include <functional>
#include <vector>

namespace trace_tools {

// Writes job's output to outs (one stream per final stream) and its messages
// to err; returns its exit status.
using OrderedJob = std::function<int(size_t job, FILE* const* outs, FILE* err)>;

// Runs jobs 0 to count - 1 on up to workers threads (the calling thread
// copies). Returns the highest exit status of any job, or 2 when a scratch
// file could not be made or read back (said on err).
int run_ordered_jobs(size_t count, unsigned workers, const std::vector<FILE*>& finals, FILE* err, const OrderedJob& job);

}  // namespace trace_tools

#endif  // OMBRIX_TOOLS_ORDERED_JOBS_H
