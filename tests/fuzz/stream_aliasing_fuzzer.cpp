// Streams and writers handed pointers into their own bytes. An arbitrary
// sequence of appends, adds and re-reads takes its data, names and values
// from the buffer being written (or read) wherever the input points, and is
// checked against a twin that gets copies of the same bytes: both must give
// the same results and hold the same bytes, whatever the buffer did in
// between (grown, moved, taken over).
#include <fuzzer/FuzzedDataProvider.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "vx_loc_fw/serial.h"

namespace {

using namespace vx_loc_fw;
using Bytes = std::vector<uint8_t>;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

Bytes bytes_of(const MemoryStreamBase* stream) {
  if (stream == nullptr || stream->getBuffer() == nullptr) return Bytes();
  const uint8_t* p = static_cast<const uint8_t*>(stream->getBuffer());
  return Bytes(p, p + stream->getSize());
}

// An offset into bytes at which a NUL-terminated text of at most max
// characters starts, or -1: the text must end inside the bytes.
long text_at(const Bytes& bytes, size_t from, size_t max) {
  if (from >= bytes.size()) return -1;
  const void* nul = memchr(bytes.data() + from, 0, bytes.size() - from);
  if (nul == nullptr) return -1;
  const size_t length = static_cast<const uint8_t*>(nul) - (bytes.data() + from);
  return length <= max ? static_cast<long>(from) : -1;
}

// The output stream: appends of its own bytes, against appends of copies.
void streams(FuzzedDataProvider& input) {
  // Picked first, so that the appends cannot use up the bytes for them.
  const unsigned int pick_from = input.ConsumeIntegral<uint16_t>();
  const unsigned int pick_count = input.ConsumeIntegral<uint16_t>();
  OutMemoryStream* own = OutMemoryStream::createInstance();
  OutMemoryStream* twin = OutMemoryStream::createInstance();
  if (own == nullptr || twin == nullptr) {
    delete own;
    delete twin;
    return;
  }
  for (int step = 0; step < 32 && input.remaining_bytes() > 0; ++step) {
    const Bytes now = bytes_of(own);
    if (now.empty() || input.ConsumeBool()) {
      const Bytes chunk = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(1, 100));
      if (chunk.empty()) break;
      check(own->append(chunk.data(), static_cast<unsigned int>(chunk.size())) == 0);
      check(twin->append(chunk.data(), static_cast<unsigned int>(chunk.size())) == 0);
    } else {
      const size_t from = input.ConsumeIntegralInRange<size_t>(0, now.size() - 1);
      const size_t count = input.ConsumeIntegralInRange<size_t>(1, now.size() - from);
      const uint8_t* p = static_cast<const uint8_t*>(own->getBuffer()) + from;
      check(own->append(p, static_cast<unsigned int>(count)) == 0);
      check(twin->append(now.data() + from, static_cast<unsigned int>(count)) == 0);
    }
    check(bytes_of(own) == bytes_of(twin));
  }
  // The grown bytes handed to a reader, then that reader's own bytes handed
  // back to it: a rewind keeps them, a range inside is refused.
  InMemoryStream* in = InMemoryStream::createInstance(own);
  const Bytes expected = bytes_of(twin);
  if (in != nullptr && !expected.empty()) {
    const uint8_t* base = static_cast<const uint8_t*>(in->getBuffer());
    const unsigned int size = in->getSize();
    const unsigned int from = pick_from % size;
    const unsigned int count = pick_count % (size + 2);
    const int rc = in->setBuffer(base + from, count);
    check(rc == ((from == 0 && count <= size) ? 0 : 2));
    const unsigned int readable = rc == 0 ? count : size;
    if (readable > 0) {
      Bytes got(readable);
      check(in->extract(got.data(), readable) == 0);
      check(memcmp(got.data(), expected.data(), readable) == 0);
    }
  }
  delete in;
  delete own;
  delete twin;
}

// The writer: names, strings, blobs, arrays and values taken from its own
// bytes, against a twin writer given copies.
void writers(FuzzedDataProvider& input) {
  const unsigned int pick_from = input.ConsumeIntegral<uint16_t>();
  OutPostcard* own = OutPostcard::createInstance();
  OutPostcard* twin = OutPostcard::createInstance();
  if (own == nullptr || twin == nullptr || own->init() != 0 || twin->init() != 0) {
    delete own;
    delete twin;
    return;
  }
  const std::string seed = input.ConsumeRandomLengthString(80);
  check(own->addString("s", seed.c_str()) == twin->addString("s", seed.c_str()));
  for (int step = 0; step < 24 && input.remaining_bytes() > 0; ++step) {
    const Bytes now = bytes_of(own->getBuffer());
    const uint8_t* base = static_cast<const uint8_t*>(own->getBuffer()->getBuffer());
    const long name_at = text_at(now, input.ConsumeIntegralInRange<size_t>(0, now.size() - 1), 300);
    const char* name = name_at < 0 ? "n" : reinterpret_cast<const char*>(base + name_at);
    const std::string name_copy = name_at < 0 ? "n" : reinterpret_cast<const char*>(now.data() + name_at);
    const size_t from = input.ConsumeIntegralInRange<size_t>(0, now.size() - 1);
    const size_t count = input.ConsumeIntegralInRange<size_t>(1, now.size() - from);
    const uint8_t* data = base + from;
    const uint8_t* copy = now.data() + from;
    int a = 0, b = 0;
    switch (input.ConsumeIntegralInRange<int>(0, 5)) {
      case 0:
        a = own->addBlob(name, data, static_cast<unsigned int>(count));
        b = twin->addBlob(name_copy.c_str(), copy, static_cast<unsigned int>(count));
        break;
      case 1: {
        const long text = text_at(now, from, now.size());
        if (text < 0) break;
        a = own->addString(name, reinterpret_cast<const char*>(base + text));
        b = twin->addString(name_copy.c_str(), reinterpret_cast<const char*>(now.data() + text));
        break;
      }
      case 2:
        a = own->addArrayInt8(name, static_cast<int>(count), reinterpret_cast<const char*>(data));
        b = twin->addArrayInt8(name_copy.c_str(), static_cast<int>(count), reinterpret_cast<const char*>(copy));
        break;
      case 3:
        a = own->addArrayUInt8(name, static_cast<int>(count), data);
        b = twin->addArrayUInt8(name_copy.c_str(), static_cast<int>(count), copy);
        break;
      case 4:
        // The value is bound by reference to a byte of the buffer.
        a = own->addUInt8(name, *data);
        b = twin->addUInt8(name_copy.c_str(), *copy);
        break;
      case 5:
        a = own->addInt8(name, *reinterpret_cast<const char*>(data));
        b = twin->addInt8(name_copy.c_str(), *reinterpret_cast<const char*>(copy));
        break;
    }
    check(a == b);
    check(bytes_of(own->getBuffer()) == bytes_of(twin->getBuffer()));
  }
  check(own->finalize() == 0 && twin->finalize() == 0);
  // A reader over the taken-over bytes, rewound over them by init.
  InPostcard* reader = InPostcard::createInstance(own);
  const Bytes expected = bytes_of(twin->getBuffer());
  if (reader != nullptr && reader->getBuffer() != nullptr) {
    const InMemoryStream* stream = reader->getBuffer();
    const uint8_t* base = static_cast<const uint8_t*>(stream->getBuffer());
    const unsigned int size = stream->getSize();
    const unsigned int from = pick_from % size;
    const int rc = reader->init(base + from, size - from);
    check(rc == (from == 0 ? 0 : 5));
    const char* text = nullptr;
    check(reader->getString("s", &text) == 0 && strcmp(seed.c_str(), text) == 0);
    check(bytes_of(reader->getBuffer()) == expected);
  }
  delete reader;
  delete own;
  delete twin;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  if (input.ConsumeBool()) {
    streams(input);
  } else {
    writers(input);
  }
  return 0;
}
