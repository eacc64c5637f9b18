// The memory streams under an arbitrary sequence of operations, checked
// against a plain byte vector that models what the streams must hold: every
// append, truncate, take-over, extract and cursor move must leave exactly the
// bytes and positions the model predicts.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "vx_loc_fw/serial.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

struct Model {
  std::vector<uint8_t> written;  // the out stream's bytes
  std::vector<uint8_t> readable; // the in stream's bytes
  uint32_t cursor = 0;
};

void check_out(const vx_loc_fw::OutMemoryStreamImpl& out, const Model& m) {
  check(out.getSize() == m.written.size());
  check(out.getPutCursor() == m.written.size());
  if (!m.written.empty()) check(memcmp(out.getBuffer(), m.written.data(), m.written.size()) == 0);
}

void check_in(const vx_loc_fw::InMemoryStream& in, const Model& m) {
  check(in.getGetCursor() == m.cursor);
  check(in.getBufferSize() == m.readable.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vx_loc_fw;
  FuzzedDataProvider input(data, size);
  OutMemoryStream* outBase = OutMemoryStream::createInstance();
  InMemoryStream* in = InMemoryStream::createInstance();
  if (outBase == nullptr || in == nullptr) {
    delete outBase;
    delete in;
    return 0;
  }
  // The factory makes the implementation; its extra operations are public.
  OutMemoryStreamImpl* out = static_cast<OutMemoryStreamImpl*>(outBase);
  Model m;
  std::vector<uint8_t> borrowed;  // bytes lent with setBuffer

  for (int step = 0; step < 64 && input.remaining_bytes() > 0; ++step) {
    switch (input.ConsumeIntegralInRange<int>(0, 8)) {
      case 0: {  // append
        std::vector<uint8_t> chunk = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 300));
        int rc = out->append(chunk.empty() ? nullptr : chunk.data(), static_cast<unsigned int>(chunk.size()));
        if (chunk.empty()) {
          check(rc != 0);
        } else {
          check(rc == 0);
          m.written.insert(m.written.end(), chunk.begin(), chunk.end());
        }
        break;
      }
      case 1: {  // append of a null pointer or a size near the limit: refused, nothing changes
        static const uint8_t one = 1;
        check(out->append(nullptr, 1 + input.ConsumeIntegralInRange<unsigned int>(0, 10)) == 3);
        // A size that would take the stream past 4 GiB must be refused before
        // any byte of data is read.
        const uint32_t length = static_cast<uint32_t>(m.written.size());
        const uint32_t past = input.ConsumeIntegralInRange<uint32_t>(0, length > 0 ? length - 1 : 0);
        if (length > 0) check(out->append(&one, UINT32_MAX - length + 1 + past) == 2);
        break;
      }
      case 2: {  // truncate
        unsigned int length = input.ConsumeIntegralInRange<unsigned int>(0, 400);
        out->truncate(length);
        if (length < m.written.size()) m.written.resize(length);
        break;
      }
      case 3: {  // expand only makes room
        unsigned int room = input.ConsumeIntegralInRange<unsigned int>(0, 1000);
        int rc = out->expand(room);
        check(room == 0 ? rc == 2 : rc == 0);
        break;
      }
      case 4: {  // take the written bytes over into the in stream
        InMemoryStream* taken = InMemoryStream::createInstance(out);
        if (taken == nullptr) break;
        delete in;
        in = taken;
        m.readable = m.written;
        m.written.clear();
        m.cursor = 0;
        break;
      }
      case 5: {  // lend bytes to the in stream
        std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(1, 200));
        if (bytes.empty()) break;
        check(in->setBuffer(bytes.data(), static_cast<unsigned int>(bytes.size())) == 0);
        // The stream reads these bytes in place from now on; keep them alive.
        borrowed.swap(bytes);
        m.readable = borrowed;
        m.cursor = 0;
        break;
      }
      case 6: {  // hand an owned copy to the in stream
        std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(1, 200));
        if (bytes.empty()) break;
        unsigned char* owned = new unsigned char[bytes.size()];
        memcpy(owned, bytes.data(), bytes.size());
        void* handle = owned;
        int rc = in->setBufferOwnership(&handle, static_cast<unsigned int>(bytes.size()));
        check(rc == 0 && handle == nullptr);
        m.readable = bytes;
        m.cursor = 0;
        break;
      }
      case 7: {  // extract, to a buffer or skipping
        unsigned int n = input.ConsumeIntegralInRange<unsigned int>(0, 300);
        bool skip = input.ConsumeBool();
        std::vector<uint8_t> dest(n + 1, 0xA5);
        int rc = in->extract(skip ? nullptr : dest.data(), n);
        const bool fits = n != 0 && !m.readable.empty() && n <= m.readable.size() - m.cursor;
        check((rc == 0) == fits);
        if (fits) {
          if (!skip) check(memcmp(dest.data(), m.readable.data() + m.cursor, n) == 0);
          m.cursor += n;
        }
        check(dest[n] == 0xA5);  // never a byte beyond the size asked for
        break;
      }
      case 8: {  // move the cursor
        unsigned int position = input.ConsumeIntegralInRange<unsigned int>(0, 400);
        int rc = in->setGetCursor(position);
        if (position <= m.readable.size()) {
          check(rc == 0);
          m.cursor = position;
        } else {
          check(rc == 1);
        }
        break;
      }
    }
    check_out(*out, m);
    check_in(*in, m);
    if (!m.readable.empty()) check(memcmp(in->getBuffer(), m.readable.data(), m.readable.size()) == 0);
  }
  delete in;
  delete outBase;
  return 0;
}
