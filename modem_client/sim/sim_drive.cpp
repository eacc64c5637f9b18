// Drives along a reference track; see sim_drive.h.
#include "sim_drive.h"

#include <cmath>
#include <utility>

#include "track_geodesic.h"

namespace {

const double kShare = 0.68;
const double kTwoPi = 6.283185307179586;
const int64_t kNsPerMs = 1000000;

bool in_bounds(double value, double max) { return std::isfinite(value) && value >= 0 && value <= max; }

}  // namespace

double sim_error_radius_68(double sigma_m, double share, double outlier_m) {
  // The share of errors within r: (1 - share) (1 - exp(-r^2 / 2 sigma^2)),
  // plus share once r reaches outlier_m. The smallest r where it reaches
  // 68 %: below the outliers, at them, or beyond them.
  const double gaussian = 1.0 - share;
  if (gaussian > kShare) {
    const double below = sigma_m * std::sqrt(-2.0 * std::log(1.0 - kShare / gaussian));
    if (below < outlier_m) return below;
  }
  const double at_outliers = sigma_m > 0 ? 1.0 - std::exp(-outlier_m * outlier_m / (2.0 * sigma_m * sigma_m)) : 1.0;
  if (gaussian * at_outliers + share >= kShare) return outlier_m;
  return sigma_m * std::sqrt(-2.0 * std::log((1.0 - kShare) / gaussian));
}

void SimDrive::reset() {
  track = ombrix_track::ReferenceTrack();
  first_request_ns = 0;
  loaded = false;
  loops = false;
  step_ms = 0;
  sigma_m = 0;
  outlier_share = 0;
  outlier_m = 0;
  fixed_uncertainty = false;
  uncertainty_m = 0;
  uncertainty_factor = 1;
  setSeed(kDefaultSeed);
}

void SimDrive::setSeed(uint64_t seed) {
  seed_value = seed;
  generator_state = seed;
  requests = 0;
}

bool SimDrive::load(const char* path, std::string* error, std::string* warning) {
  ombrix_track::ReferenceTrack read;
  if (!read.load(path, error, warning)) return false;
  track = std::move(read);
  loaded = true;
  // A new drive: its clock starts again, and so do the errors.
  setSeed(seed_value);
  return true;
}

bool SimDrive::setSigmaM(double metres) {
  if (!in_bounds(metres, kMaxMetres)) return false;
  sigma_m = metres;
  return true;
}

bool SimDrive::setOutlierShare(double share) {
  if (!in_bounds(share, 1.0)) return false;
  outlier_share = share;
  return true;
}

bool SimDrive::setOutlierM(double metres) {
  if (!in_bounds(metres, kMaxMetres)) return false;
  outlier_m = metres;
  return true;
}

bool SimDrive::setUncertaintyM(double metres) {
  if (!in_bounds(metres, kMaxMetres)) return false;
  fixed_uncertainty = true;
  uncertainty_m = metres;
  return true;
}

bool SimDrive::setUncertaintyFactor(double factor) {
  if (!in_bounds(factor, kMaxFactor)) return false;
  fixed_uncertainty = false;
  uncertainty_factor = factor;
  return true;
}

double SimDrive::uniform() {
  // SplitMix64 (Steele, Lea and Flood, 2014).
  uint64_t z = (generator_state += 0x9e3779b97f4a7c15u);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  z ^= z >> 31;
  // The top 53 bits: every double in [0, 1) that far apart, equally likely.
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}

SimMovingFix SimDrive::next(int64_t now_ns) {
  if (requests == 0) first_request_ns = now_ns;
  uint64_t elapsed_ms = 0;
  if (step_ms == 0) {
    elapsed_ms = static_cast<uint64_t>((now_ns - first_request_ns) / kNsPerMs);
  } else if (__builtin_mul_overflow(requests, static_cast<uint64_t>(step_ms), &elapsed_ms)) {
    elapsed_ms = UINT64_MAX;
  }
  ++requests;
  // A loaded track spans a positive time.
  const uint64_t span = static_cast<uint64_t>(track.endMs() - track.startMs());
  const uint64_t offset = loops ? elapsed_ms % span : elapsed_ms;
  int64_t time_ms = 0;
  if (offset > static_cast<uint64_t>(INT64_MAX) ||
      __builtin_add_overflow(track.startMs(), static_cast<int64_t>(offset), &time_ms)) {
    time_ms = INT64_MAX;
  }
  const ombrix_track::TrackPosition truth = track.at(time_ms);

  // Three draws a fix, whichever kind of error it gets.
  const bool outlier = uniform() < outlier_share;
  const double radius = 1.0 - uniform();  // in (0, 1], for the logarithm
  const double direction = kTwoPi * uniform();
  const double length = outlier ? outlier_m : sigma_m * std::sqrt(-2.0 * std::log(radius));
  SimMovingFix fix;
  ombrix_track::geodesic_displace(truth.latitude, truth.longitude, length * std::sin(direction),
                                  length * std::cos(direction), &fix.latitude, &fix.longitude);
  const double reported =
      fixed_uncertainty ? uncertainty_m
                        : uncertainty_factor * sim_error_radius_68(sigma_m, outlier_share, outlier_m);
  fix.uncertainty = static_cast<float>(reported);
  fix.timestampMs = time_ms > 0 ? static_cast<uint64_t>(time_ms) : 0;
  return fix;
}
