// Reading a track from a file or from memory: the file's bounds, the format
// from its first byte ("<": GPX, else CSV), then the format's reader as the
// bytes stream past. See reference_track.h.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <new>

#include "csv_track.h"
#include "gpx_track.h"
#include "reference_track.h"
#include "track_builder.h"

namespace ombrix_track {

const char ReferenceTrack::kUnavailableReason[] = "";

bool ReferenceTrack::supported() { return true; }

namespace {

// Reads bytes in file order, choosing the format at the first byte that is
// neither white space nor a UTF-8 byte order mark.
class TrackStream {
 public:
  explicit TrackStream(TrackBuilder* builder) : points(builder) {}

  bool feed(const char* data, size_t size, bool last) {
    if (gpx == nullptr && csv == nullptr) {
      static const char kByteOrderMark[] = "\xef\xbb\xbf";
      if (first && size >= 3 && memcmp(data, kByteOrderMark, 3) == 0) {
        data += 3;
        size -= 3;
      }
      first = false;
      while (size > 0 && (*data == ' ' || *data == '\t' || *data == '\r' || *data == '\n')) {
        ++data;
        --size;
      }
      if (size == 0) return !last || points->fail(0, "holds no points; a track needs at least two");
      if (*data == '<') {
        gpx.reset(new (std::nothrow) GpxTrack(points));
        if (gpx == nullptr) return points->fail(0, "no memory for the XML parser");
      } else {
        csv.reset(new (std::nothrow) CsvTrack(points));
        if (csv == nullptr) return points->fail(0, "no memory for the CSV reader");
      }
    }
    return gpx != nullptr ? gpx->feed(data, size, last) : csv->feed(data, size, last);
  }

 private:
  TrackBuilder* points;
  bool first = true;
  std::unique_ptr<GpxTrack> gpx;
  std::unique_ptr<CsvTrack> csv;
};

std::string errno_text(int error) { return strerror(error); }

}  // namespace

bool ReferenceTrack::parse(const char* name, const char* data, size_t size, std::string* error,
                           std::string* warning) {
  TrackBuilder builder(name);
  TrackStream stream(&builder);
  warning->clear();
  if (size > kMaxFileBytes) {
    builder.fail(0, std::to_string(size) + " bytes, more than the " + std::to_string(kMaxFileBytes) +
                        " a track may have");
  } else if (stream.feed(data, size, true) && builder.finish(this, warning)) {
    return true;
  }
  *error = builder.error();
  return false;
}

bool ReferenceTrack::load(const char* path, std::string* error, std::string* warning) {
  TrackBuilder builder(path);
  warning->clear();
  // Never waits on the open (a FIFO without a writer) or on a read: only a
  // regular file is read, checked on the open descriptor.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    builder.fail(0, "cannot open: " + errno_text(errno));
    *error = builder.error();
    return false;
  }
  struct stat info;
  bool ok = false;
  if (fstat(fd, &info) != 0) {
    builder.fail(0, "cannot read: " + errno_text(errno));
  } else if (!S_ISREG(info.st_mode)) {
    builder.fail(0, "not a regular file");
  } else if (static_cast<uint64_t>(info.st_size) > kMaxFileBytes) {
    builder.fail(0, std::to_string(info.st_size) + " bytes, more than the " + std::to_string(kMaxFileBytes) +
                        " a track may have");
  } else {
    TrackStream stream(&builder);
    static const size_t kChunk = 64 * 1024;
    std::unique_ptr<char[]> chunk(new (std::nothrow) char[kChunk]);
    uint64_t total = 0;
    if (chunk == nullptr) builder.fail(0, "no memory to read it");
    while (chunk != nullptr) {
      const ssize_t n = read(fd, chunk.get(), kChunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        builder.fail(0, "cannot read: " + errno_text(errno));
        break;
      }
      total += static_cast<uint64_t>(n);
      // The file may grow while it is read.
      if (total > kMaxFileBytes) {
        builder.fail(0, "more than the " + std::to_string(kMaxFileBytes) + " bytes a track may have");
        break;
      }
      if (!stream.feed(chunk.get(), static_cast<size_t>(n), n == 0)) break;
      if (n == 0) {
        ok = builder.finish(this, warning);
        break;
      }
    }
  }
  close(fd);
  if (!ok) *error = builder.error();
  return ok;
}

}  // namespace ombrix_track
