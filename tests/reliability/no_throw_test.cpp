// Memory running out under the library: each operation runs with its n-th
// allocation from the C library failing, n = 1, 2, ... until a run sees no
// failure, and no run may raise a C++ exception anywhere in the process. The
// C++ runtime's non-throwing new raises one (and catches it) when memory is
// out, and raising needs per-thread state that a library in a Java process
// may not be able to allocate then; the library's own allocation must not
// go that way. The copies and buffers that public contracts hand to callers
// for delete[] still come from array new, so getStringDup and the memory
// streams' buffers are left out here.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "fake_jni.h"
#include "loc_api_channel.h"
#include "malloc_faults.h"
#include "trace_card_encoder.h"
#include "trace_format.h"
#include "trace_reader.h"
#include "trace_source.h"
#include "vx_loc_fw/config.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/serial.h"
#include "vx_loc_fw/sync.h"

using namespace vx_loc_fw;

namespace {

// Runs op with its n-th allocation failing, n = 1, 2, ..., until a run sees
// no failure; the number of allocations op made then.
int sweep(const char* what, const std::function<void()>& op) {
  const int kMaxAllocations = 300;
  for (int n = 0; n < kMaxAllocations; ++n) {
    const int raised_before = test_support::exceptions_raised();
    test_support::fail_one_malloc(n);
    op();
    test_support::clear_malloc_faults();
    EXPECT_EQ(raised_before, test_support::exceptions_raised())
        << what << ": an exception was raised when allocation " << n + 1 << " failed";
    if (test_support::refused_mallocs() == 0) return n;
  }
  ADD_FAILURE() << what << ": still allocating after " << kMaxAllocations << " allocations";
  return -1;
}

class Body : public Runnable {
 public:
  void run() override {}
};

// The callback and its lookup, and nothing that allocates: getKelFix makes
// no other JNI call.
void JNICALL no_call(JNIEnv*, jobject, jmethodID, va_list) {}
jclass JNICALL any_class(JNIEnv*, jobject object) { return reinterpret_cast<jclass>(object); }
jmethodID JNICALL any_method(JNIEnv*, jclass clazz, const char*, const char*) {
  return reinterpret_cast<jmethodID>(clazz);
}

}  // namespace

TEST(NoThrow, FrameworkObjectsAndTheirInsides) {
  EXPECT_GT(sweep("Mutex::createInstance", [] { delete Mutex::createInstance("NoThrow", false); }), 0);
  EXPECT_GT(sweep("BlockingQueue push and pop", [] {
              BlockingQueue* queue = BlockingQueue::createInstance("NoThrow", false);
              if (queue == nullptr) return;
              void* item = nullptr;
              if (queue->push(&item) == 0) queue->pop(&item, TimeDiff(false), nullptr);
              delete queue;
            }),
            0);
  EXPECT_GT(sweep("Thread launch and join", [] {
              Body body;
              Thread* thread = Thread::createInstance("NoThrow", &body, false);
              if (thread == nullptr) return;
              if (thread->launch() == 0) thread->join();
              delete thread;
            }),
            0);

  char path[] = "/tmp/ombrix_no_throw_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const char kSettings[] = "# fixture\nCOUNT = 12\nNAME = value\n";
  ASSERT_EQ(static_cast<ssize_t>(sizeof kSettings - 1), write(fd, kSettings, sizeof kSettings - 1));
  close(fd);
  for (bool verbose : {false, true}) {
    EXPECT_GT(sweep("ConfigFile load and lookup", [&] {
                ConfigFile* config = ConfigFile::createInstance(path, 256, verbose);
                int count = 0;
                if (config != nullptr) config->getInt32("COUNT", count);
                delete config;
              }),
              2);
  }
  unlink(path);

  int tag = 0;
  EXPECT_GT(sweep("log_set_local_level_for_tag",
                  [&] { log_set_local_level_for_tag(("NoThrowTag" + std::to_string(tag++)).c_str(), EL_DEBUG); }),
            0);
  log_flush_all_local_level();
}

// The postcard and memory-stream objects the factories make, each reader
// form among them; their buffers come from array new (see above) and are not
// made here.
TEST(NoThrow, PostcardAndStreamObjects) {
  const struct {
    const char* what;
    int allocations;
    std::function<void()> op;
  } objects[] = {
      {"OutPostcard::createInstance", 1, [] { delete OutPostcard::createInstance(); }},
      {"InPostcard::createInstance", 1, [] { delete InPostcard::createInstance(); }},
      {"InPostcard over a caller's stream", 2,
       [] { delete InPostcard::createInstance(InMemoryStream::createInstance()); }},
      {"InPostcard over a new writer", 3,
       [] {
         OutPostcard* writer = OutPostcard::createInstance();
         delete InPostcard::createInstance(writer);
         delete writer;
       }},
      {"OutMemoryStream::createInstance", 1, [] { delete OutMemoryStream::createInstance(); }},
      {"InMemoryStream over an output stream", 2,
       [] {
         OutMemoryStream* out = OutMemoryStream::createInstance();
         delete InMemoryStream::createInstance(out);
         delete out;
       }},
  };
  for (const auto& object : objects) EXPECT_EQ(object.allocations, sweep(object.what, object.op)) << object.what;
}

TEST(NoThrow, FixThroughTheSimulator) {
  test_support::FakeJni jni;
  ASSERT_EQ(0, Java_com_vantorix_location_ombrix_KelAdaptor_init(jni.env(), jni.object(), 0));
  ASSERT_EQ(0, Java_com_vantorix_location_ombrix_KelAdaptor_connect(jni.env(), jni.object()));
  JNINativeInterface_ table = {};
  table.CallVoidMethodV = no_call;
  table.GetObjectClass = any_class;
  table.GetMethodID = any_method;
  JNIEnv env;
  env.functions = &table;
  jobject object = jni.object();
  EXPECT_GT(sweep("getKelFix", [&] { Java_com_vantorix_location_ombrix_KelAdaptor_getKelFix(&env, object, 0); }), 0);
}

// The trace module's reader, as the dump tool and the simulator's replay use
// it: its read-ahead chunk and its card buffer.
TEST(NoThrow, TraceReadThroughADescriptor) {
  char path[] = "/tmp/ombrix_no_throw_trace_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ombrix_trace::TraceHeaderFields header;
  header.library = "1.0.0";
  ombrix_trace::TraceCardFields request;
  request.kind = kTraceRequest;
  request.has_id = true;
  request.id = 103;
  const uint8_t payload[64] = {1, 2, 3};
  request.bytes = payload;
  request.size = sizeof payload;
  ombrix_trace::EncodedTraceCard card;
  ASSERT_TRUE(ombrix_trace::encode_trace_header(header, &card));
  ASSERT_EQ(static_cast<ssize_t>(card.size()), write(fd, card.bytes(), card.size()));
  ASSERT_TRUE(ombrix_trace::encode_trace_card(request, &card));
  ASSERT_EQ(static_cast<ssize_t>(card.size()), write(fd, card.bytes(), card.size()));

  int cards = 0;
  EXPECT_GT(sweep("TraceReader over a descriptor", [&] {
              ombrix_trace::TraceDescriptorSource source(fd, 0);
              ombrix_trace::TraceReader reader(&source);
              ombrix_trace::TraceCard read;
              cards = 0;
              while (reader.next(&read) == 1) ++cards;
            }),
            1);
  EXPECT_EQ(2, cards);
  close(fd);
  unlink(path);
}
