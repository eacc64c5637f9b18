// The postcard reader on arbitrary bytes: every get on the card and on the
// cards nested in it, each level with a name the input picks from fixed ones
// and up to three taken from the input itself. The bytes sit in a buffer of
// exactly their size, so any read past them is caught.
//
// Input: [extra names][card][a name per level][extra name count]. One name a
// level keeps an input to a few dozen gets: running every get on every name
// at every level made it some thousand, and the target ten times slower than
// the others, with no more paths reached per input.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "serial/serial_internal.h"
#include "vx_loc_fw/serial.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

const int kMaxDepth = 2;
const int kArrayRoom = 64;

// Where a value handed out in place may end: before the card's terminator,
// and inside the stream.
const unsigned char* value_limit(vx_loc_fw::InPostcard* card) {
  const vx_loc_fw::InMemoryStream* stream = card->getBuffer();
  const unsigned char* base = static_cast<const unsigned char*>(stream->getBuffer());
  const uint64_t size = stream->getSize();
  uint64_t end = size;
  if (size >= 4) {
    const uint64_t length = vx_loc_fw::load_le32(base);
    if (length + 3 < end) end = length + 3;
  }
  return base + end;
}

template <typename T, typename Get>
void get_array(Get get) {
  int count = 0;
  // The count alone; when that fails, so would the copies, by the same path.
  if (get(&count, static_cast<T*>(nullptr)) != 0) return;
  T values[kArrayRoom];
  count = kArrayRoom;
  get(&count, values);
  count = 1;
  get(&count, values);
}

void read_everything(vx_loc_fw::InPostcard* card, const std::vector<const char*>& names, int depth) {
  using namespace vx_loc_fw;
  {
    const char* name = names[depth];
    double d;
    float f;
    long long i64;
    unsigned long long u64;
    int i32;
    unsigned int u32;
    short i16;
    unsigned short u16;
    char i8;
    unsigned char u8;
    bool b;
    card->getDouble(name, d);
    card->getFloat(name, f);
    card->getInt64(name, i64);
    card->getUInt64(name, u64);
    card->getInt32(name, i32);
    card->getUInt32(name, u32);
    card->getInt16(name, i16);
    card->getUInt16(name, u16);
    card->getInt8(name, i8);
    card->getUInt8(name, u8);
    if (card->getBool(name, b) == 0 && b) d = 1;
    card->getOptionalDouble(name, d);
    card->getOptionalFloat(name, f);
    card->getOptionalInt64(name, i64);
    card->getOptionalUInt64(name, u64);
    card->getOptionalInt32(name, i32);
    card->getOptionalUInt32(name, u32);
    card->getOptionalInt16(name, i16);
    card->getOptionalUInt16(name, u16);
    card->getOptionalInt8(name, i8);
    card->getOptionalUInt8(name, u8);
    card->getOptionalBool(name, b);

    const unsigned char* limit = value_limit(card);
    const char* text = nullptr;
    if (card->getString(name, &text) == 0) {
      check(reinterpret_cast<const unsigned char*>(text) + strlen(text) + 1 <= limit);
    }
    text = nullptr;
    if (card->getOptionalString(name, &text) == 0 && text != nullptr) (void)strlen(text);
    const char* copy = nullptr;
    if (card->getStringDup(name, &copy) == 0) {
      (void)strlen(copy);
      delete[] copy;
    }
    const void* blob = nullptr;
    unsigned int blobSize = 0;
    if (card->getBlob(name, &blob, &blobSize) == 0) {
      check(blobSize > 0 && static_cast<const unsigned char*>(blob) + blobSize <= limit);
    }

    get_array<double>([&](int* c, double* v) { return card->getArrayDouble(name, c, v); });
    get_array<float>([&](int* c, float* v) { return card->getArrayFloat(name, c, v); });
    get_array<long long>([&](int* c, long long* v) { return card->getArrayInt64(name, c, v); });
    get_array<unsigned long long>([&](int* c, unsigned long long* v) { return card->getArrayUInt64(name, c, v); });
    get_array<int>([&](int* c, int* v) { return card->getArrayInt32(name, c, v); });
    get_array<unsigned int>([&](int* c, unsigned int* v) { return card->getArrayUInt32(name, c, v); });
    get_array<short>([&](int* c, short* v) { return card->getArrayInt16(name, c, v); });
    get_array<unsigned short>([&](int* c, unsigned short* v) { return card->getArrayUInt16(name, c, v); });
    get_array<char>([&](int* c, char* v) { return card->getArrayInt8(name, c, v); });
    get_array<unsigned char>([&](int* c, unsigned char* v) { return card->getArrayUInt8(name, c, v); });
    get_array<bool>([&](int* c, bool* v) {
      int rc = card->getArrayBool(name, c, v);
      // A bool read from a card holds true or false, never another byte.
      if (rc == 0 && v != nullptr) {
        for (int i = 0; i < *c; ++i) {
          unsigned char raw;
          memcpy(&raw, &v[i], 1);
          if (raw > 1) __builtin_trap();
        }
      }
      return rc;
    });

    if (depth < kMaxDepth) {
      // -1 can never match: it walks the whole card and finds nothing.
      for (int index = -1; index < 2; ++index) {
        InPostcard* nested = nullptr;
        if (card->getCard(name, &nested, index) == 0 && nested != nullptr) {
          read_everything(nested, names, depth + 1);
          delete nested;
        }
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  // The fixed names are those of the seed cards, so gets find their fields.
  std::vector<std::string> known = {"name", "i32", "ok", "raw", "seen", "position", "lat", ""};
  const int extra = input.ConsumeIntegralInRange<int>(0, 3);
  std::vector<const char*> names(kMaxDepth + 1);
  std::vector<size_t> picks(kMaxDepth + 1);
  for (size_t& pick : picks) pick = input.ConsumeIntegralInRange<size_t>(0, known.size() + extra - 1);
  for (int i = 0; i < extra; ++i) known.push_back(input.ConsumeRandomLengthString(16));
  for (size_t level = 0; level < picks.size(); ++level) names[level] = known[picks[level]].c_str();
  std::vector<uint8_t> remaining = input.ConsumeRemainingBytes<uint8_t>();
  // Exactly the input's size, so one byte too far is caught too.
  static uint8_t no_bytes;
  uint8_t* bytes = remaining.empty() ? &no_bytes : new uint8_t[remaining.size()];
  if (!remaining.empty()) memcpy(bytes, remaining.data(), remaining.size());

  vx_loc_fw::InPostcard* card = vx_loc_fw::InPostcard::createInstance();
  if (card != nullptr) {
    if (card->init(bytes, static_cast<unsigned int>(remaining.size())) == 0) read_everything(card, names, 0);
    delete card;
  }
  if (bytes != &no_bytes) delete[] bytes;
  return 0;
}
