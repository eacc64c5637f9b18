// postcard_dump --json-split DIR: the JSON lines of each type in a file of
// their own in DIR, so that an engine's automatic reader sees one shape a
// file: headers.jsonl, exchanges.jsonl, answers.jsonl (the late_answer
// lines: answers no request got), events.jsonl, errors.jsonl, ends.jsonl,
// traces.jsonl (one line per trace, as --fleet writes) and, with
// --reference, references.jsonl. DIR is made when missing; its files are
// written anew.
#ifndef OMBRIX_TOOLS_JSON_SPLIT_H
#define OMBRIX_TOOLS_JSON_SPLIT_H

#include <stdio.h>

#include <string>
#include <vector>

#include "json_export.h"

namespace trace_tools {

class JsonSplitFiles {
 public:
  JsonSplitFiles() = default;
  ~JsonSplitFiles();
  JsonSplitFiles(const JsonSplitFiles&) = delete;
  JsonSplitFiles& operator=(const JsonSplitFiles&) = delete;

  // False with error when DIR cannot be made, a file cannot be created, or
  // a file is one of the traces to read (writing it would destroy it).
  bool open(const std::string& dir, bool with_reference, const std::vector<std::string>& traces, std::string* error);
  // Flushes and closes every file; false with error when one was not written.
  bool close(std::string* error);

  // The open files, one stream each, in the order streams_of takes them.
  const std::vector<FILE*>& files() const { return opened; }

 private:
  std::vector<FILE*> opened;
  std::vector<std::string> paths;
};

// The streams of one trace's lines from files() or from a job's own copies
// of them.
JsonStreams streams_of(FILE* const* files, bool with_reference);

}  // namespace trace_tools

#endif  // OMBRIX_TOOLS_JSON_SPLIT_H
