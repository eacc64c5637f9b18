// Reading reference tracks: the two formats, positions along a track, what a
// hostile or broken file gets, and geodesics on WGS-84.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "reference_track.h"
#include "track_files.h"
#include "track_geodesic.h"

namespace {

using ombrix_track::ReferenceTrack;
using ombrix_track::TrackPosition;

// In milliseconds, so the same instant appears in the CSV texts below as 1772359200 seconds.
const int64_t kStart = 1772359200000;  // 2026-03-01T10:00:00Z

using track_test::scratch;
using track_test::write_file;

// What one parse left behind. The tests look at ok first, since the points mean something only
// after a successful parse; error belongs to a refusal, warning to a track that was accepted but
// reordered.
struct Parsed {
  bool ok;
  std::string error, warning;
  ReferenceTrack track;
};

// Hands the text over by pointer and length, not as a C string, so that NUL bytes inside a test's
// content reach the parser. The name "track" is what the expected messages start with, in place of
// a file path.
Parsed parse(const std::string& text) {
  Parsed p;
  p.ok = p.track.parse("track", text.data(), text.size(), &p.error, &p.warning);
  return p;
}

std::string gpx(const std::string& body) {
  return "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n" + body +
         "</gpx>\n";
}

// Ends in a newline, so successive points lie on successive lines and a message's line number
// tells them apart. The values are strings, not numbers, so that a test can pass spellings such as
// "+48.002" or "NaN" unchanged. The ele element is one the reader has to pass over.
std::string trkpt(const char* lat, const char* lon, const char* time) {
  return std::string("<trkpt lat=\"") + lat + "\" lon=\"" + lon + "\"><ele>520</ele><time>" + time +
         "</time></trkpt>\n";
}

}  // namespace

// One track in both formats and all the time forms: two GPX segments with a
// gap, and CSV, which knows no segments. Positions between points are
// interpolated; outside the span and in the gap they are no reference.
TEST(ReferenceTrack, BothFormatsGiveTheSameTrack) {
  // The waypoint's time is unreadable on purpose: only track points count, so it must neither fail
  // the parse nor add a fifth point. The four times cover surrounding blanks with a fraction that
  // rounds down (10.0004 s to 10,000 ms), an offset (11:00:20+01:00 is 10:00:20 UTC), and a time
  // without a zone, which is taken as UTC.
  const Parsed g = parse(gpx("<wpt lat=\"1\" lon=\"1\"><time>bogus</time></wpt>\n<trk><name>x</name><trkseg>\n" +
                             trkpt("48.0", "11.0", "2026-03-01T10:00:00Z") +
                             trkpt("48.001", "11.002", " 2026-03-01T10:00:10.0004Z ") +
                             "</trkseg><trkseg>\n" + trkpt("+48.002", "11.004", "2026-03-01T11:00:20+01:00") +
                             trkpt("48.003", "11.006", "2026-03-01T10:00:30.5") + "</trkseg></trk>\n"));
  // The same four points with the untidiness a CSV file may have: a byte order mark, blank lines
  // before and after the header, a header in mixed case, CRLF next to LF line ends, blanks around
  // cells, ISO times mixed with Unix seconds, and a last line without a newline.
  const Parsed c = parse("\xef\xbb\xbf\n Time,Lat,Lon\r\n1772359200,48.0,11.0\r\n\n"
                         "2026-03-01T10:00:10Z , 48.001 , 11.002\n1772359220.000,48.002,11.004\n"
                         "1772359230.5,48.003,11.006");
  for (const Parsed* p : {&g, &c}) {
    ASSERT_TRUE(p->ok) << p->error;
    EXPECT_EQ("", p->warning);
    ASSERT_EQ(4u, p->track.size());
    // Both formats must give these exact milliseconds; 30500 comes from a fraction of one digit,
    // "30.5", which means 500 ms and not 5.
    const int64_t times[] = {kStart, kStart + 10000, kStart + 20000, kStart + 30500};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(times[i], p->track.point(i).time_ms) << i;
    EXPECT_DOUBLE_EQ(48.002, p->track.point(2).latitude);
  }
  // Point 2 is the first one after the GPX file's second trkseg opens. The CSV track has the same
  // point but no break before it, which is why the two differ at 15 s below.
  EXPECT_TRUE(g.track.beginsSegment(2));
  EXPECT_FALSE(c.track.beginsSegment(2));

  // The position is checked even where it is no reference: before the start and after the end it
  // is the nearest end point, and in the gap it is still interpolated. At 2,500 ms a quarter of
  // the first 10 s has passed, so the latitude is 48.0 + 0.25 * 0.001 = 48.00025. Both ends belong
  // to the track; one millisecond beyond either does not.
  struct Case {
    int64_t at_ms;
    ombrix_track::TrackWhere gpx_where, csv_where;
    double latitude, longitude;
  } cases[] = {
      {kStart - 1, ombrix_track::kBeforeStart, ombrix_track::kBeforeStart, 48.0, 11.0},
      {kStart, ombrix_track::kOnTrack, ombrix_track::kOnTrack, 48.0, 11.0},
      {kStart + 2500, ombrix_track::kOnTrack, ombrix_track::kOnTrack, 48.00025, 11.0005},
      {kStart + 10000, ombrix_track::kOnTrack, ombrix_track::kOnTrack, 48.001, 11.002},
      {kStart + 15000, ombrix_track::kInGap, ombrix_track::kOnTrack, 48.0015, 11.003},
      {kStart + 30500, ombrix_track::kOnTrack, ombrix_track::kOnTrack, 48.003, 11.006},
      {kStart + 30501, ombrix_track::kAfterEnd, ombrix_track::kAfterEnd, 48.003, 11.006},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.at_ms - kStart);
    // One expected position serves both tracks, because a segment break changes only where, not
    // the coordinates.
    const TrackPosition a = g.track.at(k.at_ms), b = c.track.at(k.at_ms);
    EXPECT_EQ(k.gpx_where, a.where);
    EXPECT_EQ(k.csv_where, b.where);
    for (const TrackPosition& p : {a, b}) {
      EXPECT_NEAR(k.latitude, p.latitude, 1e-12);
      EXPECT_NEAR(k.longitude, p.longitude, 1e-12);
    }
  }

  // Across the antimeridian the short way; of points at one time, the last.
  const Parsed wrap = parse("0,10,179.9\n10,10,-179.9\n10,11,-179.9\n20,12,-179.9\n");
  ASSERT_TRUE(wrap.ok) << wrap.error;
  // Halfway from 179.9 to -179.9 the short way is the antimeridian itself, which may be written
  // 180 or -180, hence the absolute value. Plain averaging would give 0, on the other side of the
  // globe.
  EXPECT_NEAR(180.0, std::fabs(wrap.track.at(5000).longitude), 1e-9);
  // Up to 10 s the track heads for the first of the two points at that time, so the latitude stays
  // 10; heading for the second would give 10.5 here.
  EXPECT_NEAR(10.0, wrap.track.at(5000).latitude, 1e-12);
  EXPECT_DOUBLE_EQ(11.0, wrap.track.at(10000).latitude);
}

// Times as GPX and CSV files write them, to the nearest millisecond.
TEST(ReferenceTrack, ReadsTimesToTheMillisecond) {
  // Half a millisecond rounds up, and 0.4999 ms rounds down. 09:59:59.9996 has to carry through
  // seconds, minutes and hours to reach 10:00:00. Offsets are subtracted: 23:30 at +13:30 is
  // 10:00, and 20:15 on 28 February at -13:45 is 34:00, that is 10:00 on 1 March.
  struct Case {
    const char* text;
    int64_t unix_ms;
  } cases[] = {
      {"2026-03-01T10:00:00Z", kStart},
      {"2026-03-01T10:00:00.0005Z", kStart + 1},
      {"2026-03-01T10:00:00.0004999Z", kStart},
      {"2026-03-01T09:59:59.9996Z", kStart},
      {"2026-03-01T10:00:00", kStart},
      {"2026-03-01T23:30:00+13:30", kStart},
      {"2026-02-28T20:15:00-13:45", kStart},
      {"2028-02-29T00:00:00Z", 1835395200000},
      {"1970-01-01T00:00:00Z", 0},
      {"1772359200", kStart},
      {"1772359200.0005", kStart + 1},
      {"1772359200.25", kStart + 250},
  };
  for (const Case& c : cases) {
    // The second point is later than any time in the table, so the tested one stays the track's
    // start and the track spans some time, without which it would be refused.
    const Parsed p = parse(std::string(c.text) + ",1,1\n2999999999,1,1\n");
    ASSERT_TRUE(p.ok) << c.text << ": " << p.error;
    EXPECT_EQ(c.unix_ms, p.track.startMs()) << c.text;
  }
}

// Each broken or hostile track is refused with a message that names the file
// and, where there is one, the point and its line; none crashes or hangs.
TEST(ReferenceTrack, RefusesBadTracksNamingThePoint) {
  const std::string one = trkpt("48.0", "11.0", "2026-03-01T10:00:00Z");
  const std::string laughs =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [\n <!ENTITY a \"aaaaaaaaaa\">\n"
      " <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n <!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
      " <!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n]>\n<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"1\"><time>&d;"
      "</time></trkpt></trkseg></trk></gpx>\n";
  // The error is a piece of the message, not always its beginning, so that a row need give only
  // what matters to it. Bytes that do not print are expected as \x escapes, so a message cannot
  // carry a file's control codes to a terminal. The binary row gives its length of 11 explicitly,
  // because its NUL bytes would otherwise end the string.
  struct Case {
    const char* what;
    std::string content;
    std::string error;
  } cases[] = {
      {"malformed XML", gpx("<trk><trkseg>" + one + "</trk>"),
       "track: line 4: not well-formed XML: mismatched tag"},
      {"entity expansion (billion laughs)", laughs,
       "track: line 2: a document type declaration is not accepted (it could declare entities); a GPX file needs "
       "none"},
      {"an external entity", "<!DOCTYPE gpx SYSTEM \"file:///etc/passwd\">\n<gpx/>",
       "track: line 1: a document type declaration is not accepted"},
      {"an undeclared entity", gpx("<trk><trkseg><trkpt lat=\"1\" lon=\"1\"><time>&x;</time></trkpt>"),
       "track: line 3: not well-formed XML: undefined entity"},
      {"NaN latitude", gpx("<trk><trkseg>" + one + trkpt("NaN", "11.0", "2026-03-01T10:00:01Z")),
       "track: point 2 (line 4): latitude \"NaN\" is not a decimal number of degrees from -90 to 90"},
      {"NaN longitude in CSV", "0,1,2\n1,2,nan\n",
       "track: point 2 (line 2): longitude \"nan\" is not a decimal number of degrees from -180 to 180"},
      {"latitude off the globe", "0,90.5,2\n", "track: point 1 (line 1): latitude \"90.5\" is not"},
      {"longitude off the globe", "0,1,-180.01\n", "track: point 1 (line 1): longitude \"-180.01\" is not"},
      {"an exponent", "0,4.8e1,2\n", "latitude \"4.8e1\" is not"},
      {"an infinity", "0,1,inf\n", "longitude \"inf\" is not"},
      {"terminal escapes", "0,\x1b[2J,1\n", "latitude \"\\x1b[2J\" is not"},
      {"a point without time", gpx("<trk><trkseg><trkpt lat=\"1\" lon=\"1\"/>"),
       "track: point 1 (line 3): it has no time"},
      {"a point without lon", gpx("<trk><trkseg><trkpt lat=\"1\"><time>x</time></trkpt>"),
       "track: point 1 (line 3): it has no lon attribute"},
      {"two times", gpx("<trk><trkseg><trkpt lat=\"1\" lon=\"1\"><time>a</time><time>b</time></trkpt>"),
       "track: point 1 (line 3): it has more than one time"},
      {"a date that does not exist", gpx("<trk><trkseg>" + trkpt("1", "1", "2026-02-29T10:00:00Z")),
       "track: point 1 (line 3): time \"2026-02-29T10:00:00Z\" is not an ISO 8601 time such as "
       "2026-12-30T12:00:00Z"},
      {"hour 24", "2028-02-29T24:00:00Z,1,1\n",
       "time \"2028-02-29T24:00:00Z\" is not an ISO 8601 time or Unix seconds"},
      {"a negative Unix time", "-5,1,1\n", "time \"-5\" is not"},
      {"a time without end", gpx("<trk><trkseg><trkpt lat=\"1\" lon=\"1\"><time>" + std::string(100, '1')),
       "track: point 1 (line 3): its time is longer than 64 characters"},
      {"not GPX", "<kml><Document/></kml>", "track: line 1: not a GPX file: its root element is <kml>, not <gpx>"},
      {"two cells", "0,1\n", "track: line 1: fewer than three cells; expected time,lat,lon"},
      {"four cells", "0,1,2,3\n", "track: line 1: more than three cells; expected time,lat,lon"},
      {"a long line", "0,1,1\n" + std::string(300, '1') + "\n",
       "track: line 2: longer than the 256 bytes a line may have"},
      {"binary data", std::string("\x7f" "ELF\x01\0,\0\0,\n", 11), "track: point 1 (line 1): time \"\\x7fELF\\x01\\x00\" is not"},
      {"nothing", " \n\t\n", "track: holds no points; a track needs at least two"},
      {"one point", "0,1,1\n", "track: holds 1 point; a track needs at least two, at different times"},
      {"no point in a GPX file", gpx(""), "track: holds 0 points"},
      {"no time span", "5,1,1\n5,2,2\n", "track: spans no time: all 2 points are at 1970-01-01T00:00:05.000Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Parsed p = parse(c.content);
    EXPECT_FALSE(p.ok);
    EXPECT_NE(std::string::npos, p.error.find(c.error)) << p.error;
  }
}

// Points out of order are sorted, stably, with one warning naming the first
// of them; the sorted track is one segment.
TEST(ReferenceTrack, SortsPointsOutOfOrderWithOneWarning) {
  // The times are 2, 0, 1, 0 and 3 s. A point counts as late only against its direct predecessor:
  // points 2 and 4 do, but point 3 at 1 s does not, although point 1 is later. Hence two points in
  // the warning.
  const Parsed p = parse(gpx("<trk><trkseg>\n" + trkpt("1", "1", "1970-01-01T00:00:02Z") +
                             trkpt("2", "2", "1970-01-01T00:00:00Z") + "</trkseg><trkseg>\n" +
                             trkpt("3", "3", "1970-01-01T00:00:01Z") + trkpt("4", "4", "1970-01-01T00:00:00Z") +
                             trkpt("5", "5", "1970-01-01T00:00:03Z") + "</trkseg></trk>\n"));
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ("track: 2 points are earlier than the point before (the first: point 2 (line 5) at "
            "1970-01-01T00:00:00.000Z, after 1970-01-01T00:00:02.000Z); the track is used sorted by time, as one "
            "segment",
            p.warning);
  // Each latitude is the point's number in the file. Points 2 and 4 share the time 0 and keep
  // their order in the file, which is what a stable sort promises.
  const double order[] = {2, 4, 3, 1, 5};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_DOUBLE_EQ(order[i], p.track.point(i).latitude) << i;
    // Point 3 opened a segment in the file; after sorting, that break must be gone.
    EXPECT_FALSE(p.track.beginsSegment(i)) << i;
  }
}

// A track may hold a million points; the next one is refused as it is read.
TEST(ReferenceTrack, HoldsAtMostAMillionPoints) {
  std::string csv;
  csv.reserve(ReferenceTrack::kMaxPoints * 24);
  char line[48];
  // The times rise by a second per line, so neither sorting nor its warning comes into play, and
  // the count alone is tested.
  for (size_t i = 0; i < ReferenceTrack::kMaxPoints; ++i) {
    snprintf(line, sizeof line, "%zu,48.%06zu,11.5\n", 1772359200 + i, i % 1000000);
    csv += line;
  }
  const Parsed full = parse(csv);
  ASSERT_TRUE(full.ok) << full.error;
  EXPECT_EQ(ReferenceTrack::kMaxPoints, full.track.size());
  // Later than the last point and valid in itself, so the only reason left to refuse it is the
  // count.
  csv += "2772359200,48,11\n";
  const Parsed over = parse(csv);
  EXPECT_FALSE(over.ok);
  EXPECT_EQ("track: point 1000001 (line 1000001): more points than the 1000000 a track may hold", over.error);
}

// A file is read only when it is a regular file within the size bound,
// never waiting on a FIFO; in pieces, which a line or an element may span.
TEST(ReferenceTrack, LoadsRegularFilesWithinTheBound) {
  const std::string fifo = scratch("fifo"), dir = scratch("dir"), big = scratch("big"), csv = scratch("csv");
  // Nobody writes to this FIFO, so a plain blocking open for reading would wait forever and hang
  // the test.
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
  const int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // Sets the length without writing data: one byte over the bound, 134,217,728 + 1, is enough to
  // be refused.
  ASSERT_EQ(0, ftruncate(fd, static_cast<off_t>(ReferenceTrack::kMaxFileBytes) + 1));
  close(fd);
  struct Case {
    std::string path, error;
  } cases[] = {
      {fifo, fifo + ": not a regular file"},
      {dir, dir + ": not a regular file"},
      {"/dev/zero", "/dev/zero: not a regular file"},
      {scratch("missing"), scratch("missing") + ": cannot open: No such file or directory"},
      {big, big + ": 134217729 bytes, more than the 134217728 a track may have"},
  };
  for (const Case& c : cases) {
    ReferenceTrack track;
    std::string error, warning;
    EXPECT_FALSE(track.load(c.path.c_str(), &error, &warning));
    // The whole message is compared here, unlike in the parse tests, and it begins with the path.
    EXPECT_EQ(c.error, error);
  }

  // Lines of several lengths, so that reads end inside lines.
  std::string text = "time,lat,lon\n";
  // Lines run from 21 to 28 bytes, because every third time has a fraction and the latitude has
  // one to five decimals. The quarter second never overtakes the next line's time, so the points
  // stay in order.
  for (int i = 0; i < 20000; ++i) {
    text += std::to_string(1772359200 + i) + (i % 3 == 0 ? ".25" : "") + ",48." + std::to_string(i) + ",11.5\n";
  }
  write_file(csv, text);
  // The same text given in one call is the yardstick for what load must build from the file.
  const Parsed parsed = parse(text);
  ReferenceTrack loaded;
  std::string error, warning;
  ASSERT_TRUE(loaded.load(csv.c_str(), &error, &warning)) << error;
  ASSERT_TRUE(parsed.ok);
  ASSERT_EQ(parsed.track.size(), loaded.size());
  for (size_t i = 0; i < loaded.size(); ++i) {
    // Exact equality, for doubles too: the same digits must give the same value, and a number cut
    // in two by the end of a read would show here.
    ASSERT_EQ(parsed.track.point(i).time_ms, loaded.point(i).time_ms) << i;
    ASSERT_EQ(parsed.track.point(i).latitude, loaded.point(i).latitude) << i;
  }

  // The project's own test track, larger than one read.
  ASSERT_TRUE(loaded.load(OMBRIX_DRIVE_TRACK, &error, &warning)) << error;
  // The object still held 20,000 points from the load before, so this count also shows that load
  // replaces a track and does not append to it. Over 900 s, 901 points fit one a second with both
  // ends counted.
  EXPECT_EQ(901u, loaded.size());
  EXPECT_EQ(kStart, loaded.startMs());
  EXPECT_EQ(kStart + 900000, loaded.endMs());
  unlink(fifo.c_str());
  rmdir(dir.c_str());
  unlink(big.c_str());
  unlink(csv.c_str());
}

// Known lengths on WGS-84, and displacements that come back as their length.
TEST(TrackGeodesic, DistancesAndDisplacementsOnWgs84) {
  // A degree of the meridian at the equator, and of the equator itself.
  EXPECT_NEAR(110574.3886, ombrix_track::geodesic_distance_m(0, 0, 1, 0), 1e-3);
  // The equator is a circle of radius 6,378,137 m, so a degree is that times pi / 180 =
  // 111,319.4908 m. The meridian's degree above is shorter because the ellipsoid is flattened.
  EXPECT_NEAR(111319.4908, ombrix_track::geodesic_distance_m(0, 0, 0, 1), 1e-3);
  // The signs of the moves in latitude and longitude (the short way round).
  struct Case {
    // The displacement is in metres, east before north, but the expected signs come north first.
    // The last row starts about 11 m short of the antimeridian and moves 50 m east, so it crosses
    // it.
    double latitude, longitude, east, north;
    int north_sign, east_sign;
  } cases[] = {{48.137264, 11.575497, 30, 40, 1, 1}, {48.137264, 11.575497, 0, 0, 0, 0},
               {0, 0, 1000, 0, 0, 1},  {0, 0, 0, -1000, -1, 0},
               {-33.9, 151.2, -700, 2.5, 1, -1}, {0, 179.9999, 50, 0, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.latitude << " " << c.longitude << " " << c.east << " " << c.north);
    double lat = 0, lon = 0;
    ombrix_track::geodesic_displace(c.latitude, c.longitude, c.east, c.north, &lat, &lon);
    // The distance function checks the displacement: 30 m east and 40 m north must come back as 50
    // m. Length alone says nothing of the direction, so the signs are tested after it.
    EXPECT_NEAR(std::hypot(c.east, c.north), ombrix_track::geodesic_distance_m(c.latitude, c.longitude, lat, lon),
                1e-6);
    // Brings the difference into -180 to 180. From 179.9999 to about -179.99965 the plain
    // difference is near -360, which would look like a move west; the remainder is about +0.00045,
    // east.
    const double east_move = std::remainder(lon - c.longitude, 360.0);
    // The difference of two comparisons gives 1, 0 or -1. The margin of 1e-12 degrees, about a
    // tenth of a micrometre, keeps rounding from passing for a move where none is expected.
    EXPECT_EQ(c.north_sign, (lat > c.latitude + 1e-12) - (lat < c.latitude - 1e-12));
    EXPECT_EQ(c.east_sign, (east_move > 1e-12) - (east_move < -1e-12));
  }
}
