// The traces named on postcard_dump's command line. A name is a trace file,
// "-" for standard input, or a directory, which stands for its regular files
// in name order (not its subdirectories, nor names beginning with "."). A
// rotated pair, FILE.1 and FILE both among the names or in one directory, is
// one trace read in that order (FILE.1 holds the older cards), in FILE's
// place.
//
//   std::vector<TraceInput> inputs;
//   std::string error;
//   if (!expand_trace_inputs(names, &inputs, &error)) refuse(error);
#ifndef OMBRIX_TOOLS_TRACE_INPUTS_H
#define OMBRIX_TOOLS_TRACE_INPUTS_H

#include <string>
#include <vector>

namespace trace_tools {

struct TraceInput {
  std::vector<std::string> paths;  // one, or FILE.1 and FILE
  std::string name;                // "FILE", or "FILE.1 + FILE"
};

// False with error when a directory cannot be read; a name that is no
// directory is taken as a file, for its reader to open. Without
// directories (the modes that read one trace), every name is taken so.
bool expand_trace_inputs(const std::vector<std::string>& names, bool directories, std::vector<TraceInput>* inputs,
                         std::string* error);

}  // namespace trace_tools

#endif  // OMBRIX_TOOLS_TRACE_INPUTS_H
