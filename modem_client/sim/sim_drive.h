// A drive along a reference track: what each fix request gets while the
// scenario names a track. The track's clock starts at its first point with
// the first fix request and advances by a fixed step per fix request, or
// with the real time elapsed since the first one; at the track's end it
// loops to the start or holds (the time goes on, the position stays at the
// last point). The fix is the track's position at that time moved by an
// error drawn from a seeded generator, with that time as its timestamp and
// an uncertainty that is fixed or the error model's true 68 % radius times a
// factor.
//
// The error model: with probability outlier_share an outlier, an error of
// exactly outlier_m metres; otherwise a two-dimensional Gaussian error with
// standard deviation sigma_m on each of the east and north axes (so a radius
// of 1.5096 sigma_m holds 68 % of the fixes). Either way the direction is
// uniform. Each fix draws the same number of values from SplitMix64 (a
// generator defined by its few lines, unlike the standard library's
// distributions), so a seed gives the same errors on every platform that
// runs the same request sequence.
//
// Not synchronised: the simulator's service guards it with the scenario.
#ifndef OMBRIX_MODEM_SIM_SIM_DRIVE_H
#define OMBRIX_MODEM_SIM_SIM_DRIVE_H

#include <stdint.h>

#include <string>

#include "reference_track.h"

// The moving parts of one fix answer.
struct SimMovingFix {
  double latitude;
  double longitude;
  float uncertainty;
  uint64_t timestampMs;
};

class SimDrive {
 public:
  // Bounds of the model's lengths, metres, and of the uncertainty factor.
  static constexpr double kMaxMetres = 1000000.0;
  static constexpr double kMaxFactor = 1000.0;
  static constexpr uint64_t kDefaultSeed = 1;

  SimDrive() { reset(); }

  // No track; the default model: no error, the honest 68 % radius, seed 1,
  // hold at the end, the real time.
  void reset();

  // Loads the track file: false with *error set when it is refused (the old
  // track is kept then). *warning: empty or one line.
  bool load(const char* path, std::string* error, std::string* warning);
  bool active() const { return loaded; }

  void setLoop(bool on) { loops = on; }
  // 0: the real time elapsed since the first fix request.
  void setStepMs(uint32_t ms) { step_ms = ms; }
  void setSeed(uint64_t seed);
  // Each false, leaving the model as it was, for a value out of its bounds
  // (the lengths 0 to kMaxMetres, the share 0 to 1, the factor 0 to
  // kMaxFactor) or not finite.
  bool setSigmaM(double metres);
  bool setOutlierShare(double share);
  bool setOutlierM(double metres);
  bool setUncertaintyM(double metres);
  bool setUncertaintyFactor(double factor);

  // The answer of the next fix request, at now_ns on the monotonic clock.
  SimMovingFix next(int64_t now_ns);

 private:
  double uniform();

  ombrix_track::ReferenceTrack track;
  bool loaded;
  bool loops;
  uint32_t step_ms;
  uint64_t seed_value;
  uint64_t generator_state;
  double sigma_m;
  double outlier_share;
  double outlier_m;
  bool fixed_uncertainty;
  double uncertainty_m;
  double uncertainty_factor;
  uint64_t requests;
  int64_t first_request_ns;
};

// The radius that holds 68 % of the model's errors: the true 68 % radius an
// honest modem reports.
double sim_error_radius_68(double sigma_m, double outlier_share, double outlier_m);

#endif  // OMBRIX_MODEM_SIM_SIM_DRIVE_H
