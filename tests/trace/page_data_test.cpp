// The page's data statements, written in process.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>

#include "page_data.h"

namespace {

// Once the page's tables are full, a crafted trace whose every outcome names
// a new long method puts each text in place; the chunks must still be
// written as they reach their byte bound, never held until their count.
TEST(PageData, ChunksStayWithinTheirByteBound) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  ASSERT_NE(nullptr, out);
  {
    trace_tools::PageData data(out);
    ombrix_trace::Exchange e;
    e.has_outcome = true;
    const size_t long_method = 64 << 10;
    const size_t calls = trace_tools::kPageMaxTableBytes / long_method + 3 * trace_tools::kPageChunkBytes / long_method;
    for (size_t n = 0; n < calls; ++n) {
      e.call = n + 1;
      e.request_ns = static_cast<int64_t>(n) * 1000000;
      // The pairer's text, valid while the sink is called.
      const std::string method = std::string(long_method, 'm') + std::to_string(n);
      e.method = ombrix_trace::TextView(method.c_str());
      data.call(e);
    }
    data.flush();
  }
  fclose(out);
  const std::string page(text, size);
  free(text);
  size_t chunks = 0, largest = 0;
  for (size_t at = page.find("<script>X("); at != std::string::npos; at = page.find("<script>X(", at + 1)) {
    const size_t end = page.find("</script>", at);
    ASSERT_NE(std::string::npos, end);
    largest = std::max(largest, end - at);
    ++chunks;
  }
  EXPECT_GT(chunks, 3u);
  EXPECT_LT(largest, trace_tools::kPageChunkBytes + 2 * (64 << 10));
}

}  // namespace
