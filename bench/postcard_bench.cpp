// Postcards against msgpack-c: one message of ten mixed named fields,
// written into a fresh buffer and read back field by field, each looked up
// by its name on both sides. memcpy of the postcard's bytes is the floor for
// both directions.
#include <benchmark/benchmark.h>
#include <msgpack.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "vx_loc_fw/serial.h"

namespace {

// The struct owns nothing: source is a bare pointer, a literal in the sample and whatever the
// reader hands out after a read, so it must not be freed through this struct.
struct Fields {
  int count;
  unsigned int flags;
  long long timestampMs;
  double latitude;
  double longitude;
  float uncertainty;
  bool valid;
  short altitude;
  unsigned char tech;
  const char* source;
};

// The signs matter to the msgpack side: unpack_msgpack expects a negative altitude and
// non-negative count, flags, timestampMs and tech. With an altitude of 17 instead of -17 its type
// check would fail and the read benchmark would be skipped.
const Fields kSample = {12, 0x8001u, 1767052800123LL, 47.3769, 8.5417, 42.5f, true, -17, 0x24, "wifi-ap-scan"};

// One name per field, in writing order.
const char* const kNames[10] = {"count",     "flags",       "timestamp_ms", "latitude", "longitude",
                                "uncertainty", "valid",      "altitude",     "tech",     "source"};

// Returns a finalized postcard that the caller must delete, or null when a step failed. The return
// codes are ORed together, so one nonzero code keeps rc nonzero to the end; which step failed is
// lost.
vx_loc_fw::OutPostcard* write_postcard(const Fields& f) {
  vx_loc_fw::OutPostcard* out = vx_loc_fw::OutPostcard::createInstance();
  int rc = out->init();
  rc |= out->addInt32(kNames[0], f.count);
  rc |= out->addUInt32(kNames[1], f.flags);
  rc |= out->addInt64(kNames[2], f.timestampMs);
  rc |= out->addDouble(kNames[3], f.latitude);
  rc |= out->addDouble(kNames[4], f.longitude);
  rc |= out->addFloat(kNames[5], f.uncertainty);
  rc |= out->addBool(kNames[6], f.valid);
  rc |= out->addInt16(kNames[7], f.altitude);
  rc |= out->addUInt8(kNames[8], f.tech);
  rc |= out->addString(kNames[9], f.source);
  rc |= out->finalize();
  if (rc != 0) {
    delete out;
    return nullptr;
  }
  return out;
}

// A msgpack string is a length header followed by the bare bytes, with no terminator. "count"
// becomes a one-byte header and 5 bytes.
void pack_key(msgpack_packer* pk, const char* name) {
  size_t n = strlen(name);
  msgpack_pack_str(pk, n);
  msgpack_pack_str_body(pk, name, n);
}

void pack_msgpack(msgpack_packer* pk, const Fields& f) {
  // The header promises ten key and value pairs, so exactly ten must follow. A field added here
  // also needs a new count, a name in kNames and a matching step in write_postcard, or the two
  // sides no longer carry the same message.
  msgpack_pack_map(pk, 10);
  pack_key(pk, kNames[0]);
  msgpack_pack_int32(pk, f.count);
  pack_key(pk, kNames[1]);
  msgpack_pack_uint32(pk, f.flags);
  pack_key(pk, kNames[2]);
  msgpack_pack_int64(pk, f.timestampMs);
  pack_key(pk, kNames[3]);
  msgpack_pack_double(pk, f.latitude);
  pack_key(pk, kNames[4]);
  msgpack_pack_double(pk, f.longitude);
  pack_key(pk, kNames[5]);
  msgpack_pack_float(pk, f.uncertainty);
  pack_key(pk, kNames[6]);
  if (f.valid) {
    msgpack_pack_true(pk);
  } else {
    msgpack_pack_false(pk);
  }
  pack_key(pk, kNames[7]);
  msgpack_pack_int16(pk, f.altitude);
  pack_key(pk, kNames[8]);
  msgpack_pack_uint8(pk, f.tech);
  pack_key(pk, kNames[9]);
  size_t n = strlen(f.source);
  msgpack_pack_str(pk, n);
  msgpack_pack_str_body(pk, f.source, n);
}

// Copies the bytes out because the buffer is reached through the postcard, which is deleted before
// returning. The result is empty when the write failed; deleting null then does nothing.
std::vector<unsigned char> postcard_bytes() {
  vx_loc_fw::OutPostcard* out = write_postcard(kSample);
  std::vector<unsigned char> bytes;
  if (out != nullptr) {
    const unsigned char* data = static_cast<const unsigned char*>(out->getBuffer()->getBuffer());
    bytes.assign(data, data + out->getBuffer()->getSize());
  }
  delete out;
  return bytes;
}

std::vector<char> msgpack_bytes() {
  msgpack_sbuffer buffer;
  msgpack_sbuffer_init(&buffer);
  msgpack_packer pk;
  msgpack_packer_init(&pk, &buffer, msgpack_sbuffer_write);
  pack_msgpack(&pk, kSample);
  // The copy has to come before the destroy below, which frees buffer.data.
  std::vector<char> bytes(buffer.data, buffer.data + buffer.size);
  msgpack_sbuffer_destroy(&buffer);
  return bytes;
}

void BM_PostcardWrite_Ours(benchmark::State& state) {
  for (auto _ : state) {
    // Creation, ten adds, finalize and delete all fall inside the timed loop, so the figure
    // includes the allocation of a fresh postcard, as the msgpack benchmark includes that of its
    // buffer.
    vx_loc_fw::OutPostcard* out = write_postcard(kSample);
    if (out == nullptr) {
      state.SkipWithError("postcard write failed");
      break;
    }
    benchmark::DoNotOptimize(out->getBuffer()->getBuffer());
    delete out;
  }
}
BENCHMARK(BM_PostcardWrite_Ours);

void BM_PostcardWrite_Msgpack(benchmark::State& state) {
  for (auto _ : state) {
    msgpack_sbuffer buffer;
    msgpack_sbuffer_init(&buffer);
    msgpack_packer pk;
    msgpack_packer_init(&pk, &buffer, msgpack_sbuffer_write);
    pack_msgpack(&pk, kSample);
    benchmark::DoNotOptimize(buffer.data);
    msgpack_sbuffer_destroy(&buffer);
  }
}
BENCHMARK(BM_PostcardWrite_Msgpack);

// The floor of both directions: copying the finished postcard's bytes.
void BM_PostcardBytes_Memcpy(benchmark::State& state) {
  const std::vector<unsigned char> source = postcard_bytes();
  // Allocated once, ahead of the loop, so that only the copy is timed.
  std::vector<unsigned char> destination(source.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(source.data());
    memcpy(destination.data(), source.data(), source.size());
    benchmark::ClobberMemory();
  }
  // Reports the postcard's size next to the time, to relate the copy to the number of bytes.
  state.counters["bytes"] = static_cast<double>(source.size());
}
BENCHMARK(BM_PostcardBytes_Memcpy);

void BM_PostcardRead_Ours(benchmark::State& state) {
  const std::vector<unsigned char> bytes = postcard_bytes();
  Fields f = {};
  for (auto _ : state) {
    // The bytes are encoded once outside the loop, but the reader is new in each iteration, so its
    // creation, init and deletion count towards the read.
    vx_loc_fw::InPostcard* in = vx_loc_fw::InPostcard::createInstance();
    int rc = in->init(bytes.data(), static_cast<unsigned int>(bytes.size()));
    rc |= in->getInt32(kNames[0], f.count);
    rc |= in->getUInt32(kNames[1], f.flags);
    rc |= in->getInt64(kNames[2], f.timestampMs);
    rc |= in->getDouble(kNames[3], f.latitude);
    rc |= in->getDouble(kNames[4], f.longitude);
    rc |= in->getFloat(kNames[5], f.uncertainty);
    rc |= in->getBool(kNames[6], f.valid);
    rc |= in->getInt16(kNames[7], f.altitude);
    rc |= in->getUInt8(kNames[8], f.tech);
    rc |= in->getString(kNames[9], &f.source);
    if (rc != 0) {
      state.SkipWithError("postcard read failed");
      // The break skips the delete at the end of the loop body, so the reader is released here.
      delete in;
      break;
    }
    // Consumes f while the reader still exists; f.source is only a pointer set by getString and is
    // not followed after the delete.
    benchmark::DoNotOptimize(f);
    delete in;
  }
}
BENCHMARK(BM_PostcardRead_Ours);

// The value of the map entry named `name`, found the way a user of a map
// finds it: comparing the keys in turn. Null when absent.
const msgpack_object* find(const msgpack_object& map, const char* name) {
  // The caller must have checked that the object is a map, since via is a union. Of two entries
  // with the same key the first wins.
  const size_t n = strlen(name);
  const msgpack_object_kv* kv = map.via.map.ptr;
  for (uint32_t i = 0; i < map.via.map.size; ++i) {
    const msgpack_object& key = kv[i].key;
    // Keys are not terminated, so the length is compared before the bytes. "longitude" (9) is
    // ruled out against "latitude" (8) by length alone, while "altitude" (8) needs the memcmp.
    if (key.type == MSGPACK_OBJECT_STR && key.via.str.size == n && memcmp(key.via.str.ptr, name, n) == 0) {
      return &kv[i].val;
    }
  }
  return nullptr;
}

// Unpacks the message and takes each field by name, checking its type, as
// our reader's typed gets do.
bool unpack_msgpack(const char* data, size_t size, msgpack_unpacked* result, Fields* f) {
  size_t offset = 0;
  if (msgpack_unpack_next(result, data, size, &offset) != MSGPACK_UNPACK_SUCCESS) return false;
  const msgpack_object& root = result->data;
  if (root.type != MSGPACK_OBJECT_MAP) return false;
  // All ten values are found and their types checked before the first write to *f, so a false
  // return leaves *f as it was.
  const msgpack_object* v[10];
  for (int i = 0; i < 10; ++i) {
    v[i] = find(root, kNames[i]);
    if (v[i] == nullptr) return false;
  }
  // The library types an integer by its sign, not by the call that packed it: 12 packed as int32
  // comes back as a positive integer, -17 as a negative one. The type must match before the right
  // member of the union can be read below.
  bool ok = v[0]->type == MSGPACK_OBJECT_POSITIVE_INTEGER && v[1]->type == MSGPACK_OBJECT_POSITIVE_INTEGER &&
            v[2]->type == MSGPACK_OBJECT_POSITIVE_INTEGER && v[3]->type == MSGPACK_OBJECT_FLOAT64 &&
            v[4]->type == MSGPACK_OBJECT_FLOAT64 && v[5]->type == MSGPACK_OBJECT_FLOAT32 &&
            v[6]->type == MSGPACK_OBJECT_BOOLEAN && v[7]->type == MSGPACK_OBJECT_NEGATIVE_INTEGER &&
            v[8]->type == MSGPACK_OBJECT_POSITIVE_INTEGER && v[9]->type == MSGPACK_OBJECT_STR;
  if (!ok) return false;
  f->count = static_cast<int>(v[0]->via.u64);
  f->flags = static_cast<unsigned int>(v[1]->via.u64);
  f->timestampMs = static_cast<long long>(v[2]->via.u64);
  f->latitude = v[3]->via.f64;
  f->longitude = v[4]->via.f64;
  // The library holds a 32-bit float widened in f64; narrowing it gives back the packed value,
  // here 42.5.
  f->uncertainty = static_cast<float>(v[5]->via.f64);
  f->valid = v[6]->via.boolean;
  f->altitude = static_cast<short>(v[7]->via.i64);
  f->tech = static_cast<unsigned char>(v[8]->via.u64);
  f->source = v[9]->via.str.ptr;  // not terminated: msgpack strings carry a length
  return true;
}

void BM_PostcardRead_MsgpackByName(benchmark::State& state) {
  const std::vector<char> bytes = msgpack_bytes();
  Fields f = {};
  for (auto _ : state) {
    msgpack_unpacked result;
    msgpack_unpacked_init(&result);
    bool ok = unpack_msgpack(bytes.data(), bytes.size(), &result, &f);
    benchmark::DoNotOptimize(f);
    // Destroyed before ok is tested, so that the failing path releases it too. f.source must not
    // be followed after this.
    msgpack_unpacked_destroy(&result);
    if (!ok) {
      state.SkipWithError("msgpack read failed");
      break;
    }
  }
}
BENCHMARK(BM_PostcardRead_MsgpackByName);

}  // namespace

// What the lookup by name costs at two positions, with the same get: a card
// of ten int32 fields, its first and its tenth looked up by name.
namespace {
// Builds fields "field_0" to "field_<n-1>", each holding its own index, the names that the read
// benchmarks look up. Returns an empty vector when any step failed.
std::vector<unsigned char> int32_card(int fields) {
  vx_loc_fw::OutPostcard* out = vx_loc_fw::OutPostcard::createInstance();
  int rc = out->init();
  for (int i = 0; i < fields; ++i) rc |= out->addInt32(("field_" + std::to_string(i)).c_str(), i);
  rc |= out->finalize();
  std::vector<unsigned char> bytes;
  if (rc == 0) {
    const unsigned char* data = static_cast<const unsigned char*>(out->getBuffer()->getBuffer());
    bytes.assign(data, data + out->getBuffer()->getSize());
  }
  delete out;
  return bytes;
}

void get_int32_at(benchmark::State& state, const char* name) {
  const std::vector<unsigned char> bytes = int32_card(10);
  // One reader serves the whole loop, so only the get is timed, repeated for the same name. A
  // failed init marks the run as skipped, the loop then does no iterations, and the reader is
  // still deleted.
  vx_loc_fw::InPostcard* in = vx_loc_fw::InPostcard::createInstance();
  if (in->init(bytes.data(), static_cast<unsigned int>(bytes.size())) != 0) state.SkipWithError("init failed");
  int value = 0;
  for (auto _ : state) {
    if (in->getInt32(name, value) != 0) {
      state.SkipWithError("get failed");
      break;
    }
    benchmark::DoNotOptimize(value);
  }
  delete in;
}

// Reading every field of a card of n int32 fields by name with a fresh
// reader, against a msgpack map of the same n entries unpacked and searched
// the way a user of a map searches it.
void read_all_ours(benchmark::State& state, int fields) {
  const std::vector<unsigned char> bytes = int32_card(fields);
  // The names are built ahead so that formatting them is not timed.
  std::vector<std::string> names;
  for (int i = 0; i < fields; ++i) names.push_back("field_" + std::to_string(i));
  for (auto _ : state) {
    vx_loc_fw::InPostcard* in = vx_loc_fw::InPostcard::createInstance();
    int rc = in->init(bytes.data(), static_cast<unsigned int>(bytes.size()));
    int value = 0;
    for (int i = 0; i < fields; ++i) {
      rc |= in->getInt32(names[i].c_str(), value);
      benchmark::DoNotOptimize(value);
    }
    delete in;
    if (rc != 0) {
      state.SkipWithError("postcard read failed");
      break;
    }
  }
  // Counting fields rather than cards makes the rates for 10, 100 and 1000 fields comparable per
  // field.
  state.SetItemsProcessed(state.iterations() * fields);
}

void read_all_peer(benchmark::State& state, int fields) {
  // This buffer holds the packed map for the whole run; the loop reads it in place, so it is
  // destroyed only after the last iteration.
  msgpack_sbuffer buffer;
  msgpack_sbuffer_init(&buffer);
  msgpack_packer pk;
  msgpack_packer_init(&pk, &buffer, msgpack_sbuffer_write);
  std::vector<std::string> names;
  msgpack_pack_map(&pk, static_cast<size_t>(fields));
  for (int i = 0; i < fields; ++i) {
    names.push_back("field_" + std::to_string(i));
    pack_key(&pk, names.back().c_str());
    msgpack_pack_int32(&pk, i);
  }
  for (auto _ : state) {
    msgpack_unpacked result;
    msgpack_unpacked_init(&result);
    size_t offset = 0;
    bool ok = msgpack_unpack_next(&result, buffer.data, buffer.size, &offset) == MSGPACK_UNPACK_SUCCESS;
    for (int i = 0; ok && i < fields; ++i) {
      // The search starts from the first entry for each name, so field i costs i + 1 key checks:
      // 55 for a map of 10 entries, 500500 for 1000.
      const msgpack_object* v = find(result.data, names[i].c_str());
      ok = v != nullptr && v->type == MSGPACK_OBJECT_POSITIVE_INTEGER;
      if (ok) benchmark::DoNotOptimize(v->via.u64);
    }
    msgpack_unpacked_destroy(&result);
    if (!ok) {
      state.SkipWithError("msgpack read failed");
      break;
    }
  }
  msgpack_sbuffer_destroy(&buffer);
  state.SetItemsProcessed(state.iterations() * fields);
}
}  // namespace

void BM_PostcardGetFirst_Ours(benchmark::State& state) { get_int32_at(state, "field_0"); }
BENCHMARK(BM_PostcardGetFirst_Ours);

void BM_PostcardGetTenth_Ours(benchmark::State& state) { get_int32_at(state, "field_9"); }
BENCHMARK(BM_PostcardGetTenth_Ours);

void BM_PostcardReadAll_Fields10_Ours(benchmark::State& state) { read_all_ours(state, 10); }
BENCHMARK(BM_PostcardReadAll_Fields10_Ours);
void BM_PostcardReadAll_Fields100_Ours(benchmark::State& state) { read_all_ours(state, 100); }
BENCHMARK(BM_PostcardReadAll_Fields100_Ours);
void BM_PostcardReadAll_Fields1000_Ours(benchmark::State& state) { read_all_ours(state, 1000); }
BENCHMARK(BM_PostcardReadAll_Fields1000_Ours);
void BM_PostcardReadAll_Fields10_Peer(benchmark::State& state) { read_all_peer(state, 10); }
BENCHMARK(BM_PostcardReadAll_Fields10_Peer);
void BM_PostcardReadAll_Fields100_Peer(benchmark::State& state) { read_all_peer(state, 100); }
BENCHMARK(BM_PostcardReadAll_Fields100_Peer);
void BM_PostcardReadAll_Fields1000_Peer(benchmark::State& state) { read_all_peer(state, 1000); }
BENCHMARK(BM_PostcardReadAll_Fields1000_Peer);
