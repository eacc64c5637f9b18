// Runs one of the project's command-line tools as a child and keeps what it
// wrote: its exit status, standard output and standard error apart; and the
// lines of what it wrote.
//
//   const test_support::ToolRun run = test_support::run_tool(std::string(POSTCARD_DUMP) + " --fleet " + path);
//   EXPECT_EQ(0, run.status) << run.err;
#ifndef OMBRIX_TESTS_SUPPORT_TOOL_RUN_H
#define OMBRIX_TESTS_SUPPORT_TOOL_RUN_H

#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace test_support {

struct ToolRun {
  int status;  // the exit status, or -1 when the child did not exit
  std::string out, err;
};

// command is a shell command line (quote its paths as needed); its standard
// error goes through a scratch file that carries the process id.
inline ToolRun run_tool(const std::string& command) {
  const std::string err_path = "/tmp/ombrix_tool_" + std::to_string(getpid()) + ".err";
  ToolRun run;
  FILE* pipe = popen((command + " 2>" + err_path).c_str(), "r");
  char chunk[4096];
  size_t n;
  while (pipe != nullptr && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0) run.out.append(chunk, n);
  const int status = pipe != nullptr ? pclose(pipe) : -1;
  run.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  FILE* err = fopen(err_path.c_str(), "r");
  while (err != nullptr && (n = fread(chunk, 1, sizeof chunk, err)) > 0) run.err.append(chunk, n);
  if (err != nullptr) fclose(err);
  unlink(err_path.c_str());
  return run;
}

// The lines of a tool's output, without their newlines.
inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) all.push_back(line);
  return all;
}

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace test_support

#endif  // OMBRIX_TESTS_SUPPORT_TOOL_RUN_H
