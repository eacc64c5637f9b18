#!/usr/bin/env python3
"""Writes drive.gpx, the project's own test track: a loop of 5.1 km
through a made-up street grid, driven in 15 minutes with a point every
second, slowing for every corner and stopping twice as at traffic lights.
It ends where it starts, so a drive that loops goes on without a jump.

    python3 track/data/make_drive_track.py > track/data/drive.gpx

The positions come from a flat map around the start (metres east and north
turned into degrees with the local radii of WGS-84): a few kilometres from
the start that map is off by centimetres, and the track only has to be
plausible, not surveyed.
"""
import math
import time

START_LAT, START_LON = 48.1372640, 11.5754970
START_TIME = 1772359200  # 2026-03-01T10:00:00Z
DURATION_S = 900

# Corners of the loop, metres east and north of the start.
CORNERS = [(0, 0), (850, 0), (850, 420), (1400, 420), (1400, 1150), (600, 1150), (600, 700), (0, 700), (0, 0)]
STOPS = {2: 12, 5: 20}  # corner index: seconds standing there

A = 6378137.0
F = 1 / 298.257223563
E2 = F * (2 - F)


def metres_to_degrees(east, north):
    phi = math.radians(START_LAT)
    w = math.sqrt(1 - E2 * math.sin(phi) ** 2)
    meridian = A * (1 - E2) / w ** 3
    normal = A / w
    return (START_LAT + math.degrees(north / meridian),
            START_LON + math.degrees(east / (normal * math.cos(phi))))


def profile():
    """(time, distance along the loop) every second: a car that accelerates
    to 14 m/s on straights, takes corners at 4 m/s and stands at STOPS."""
    legs = [math.dist(a, b) for a, b in zip(CORNERS, CORNERS[1:])]
    fast, slow, accel = 14.0, 4.0, 1.5
    samples = []  # (time, distance), simulated every 0.1 s
    t, s, v = 0.0, 0.0, 0.0
    out = [(0, 0.0)]
    dt = 0.1
    for i, leg in enumerate(legs):
        start = s
        while s - start < leg:
            left = leg - (s - start)
            braking = (v * v - slow * slow) / (2 * accel)
            target = slow if left <= braking + 1 else fast
            v = min(v + accel * dt, target) if v < target else max(v - accel * dt, target)
            s = min(s + v * dt, start + leg)
            t += dt
            samples.append((t, s))
        stand = STOPS.get(i + 1, 0)
        if stand:
            v = 0.0
            t += stand
            samples.append((t, s))
    total = samples[-1][0]
    # Stretched or shrunk to DURATION_S, then read every second.
    scaled = [(tt * DURATION_S / total, ss) for tt, ss in samples]
    j = 0
    for second in range(1, DURATION_S + 1):
        while j + 1 < len(scaled) and scaled[j + 1][0] < second:
            j += 1
        (t0, s0), (t1, s1) = scaled[j], scaled[min(j + 1, len(scaled) - 1)]
        f = 0 if t1 == t0 else (second - t0) / (t1 - t0)
        out.append((second, min(s0 + f * (s1 - s0), sum(legs))))
    return out, legs


def position(distance, legs):
    for (a, b), leg in zip(zip(CORNERS, CORNERS[1:]), legs):
        if distance <= leg:
            f = distance / leg
            return metres_to_degrees(a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]))
        distance -= leg
    return metres_to_degrees(*CORNERS[-1])


def main():
    points, legs = profile()
    print('<?xml version="1.0" encoding="UTF-8"?>')
    print('<gpx version="1.1" creator="libombrix_kel_adaptor make_drive_track.py" '
          'xmlns="http://www.topografix.com/GPX/1/1">')
    print(f'  <trk><name>test drive, {sum(legs) / 1000:.2f} km loop</name><trkseg>')
    for second, distance in points:
        lat, lon = position(distance, legs)
        iso = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(START_TIME + second))
        print(f'    <trkpt lat="{lat:.7f}" lon="{lon:.7f}"><time>{iso}</time></trkpt>')
    print('  </trkseg></trk>')
    print('</gpx>')


if __name__ == "__main__":
    main()
