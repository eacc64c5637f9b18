#include "wifi_record_builder.h"

#include <math.h>
#include <string.h>

#include "loc_api_channel.h"
#include "vx_loc_fw/log.h"

using namespace wifi_injection;

uint16_t hepe_as_integer(float hepe) {
  // Compare before converting: a float outside the target range (or NaN)
  // must never reach the conversion.
  if (!(hepe > 0.0f)) return 0;
  if (hepe >= 65535.0f) return 65535;
  return static_cast<uint16_t>(hepe);
}

int32_t scaled_degrees(double degrees, double scale) {
  double scaled = degrees * scale;
  if (isnan(scaled)) return 0;
  if (scaled >= 2147483647.0) return INT32_MAX;
  if (scaled <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(scaled);
}

void build_coarse_position(bool hasPosition, double latitude, double longitude, float hepe, uint64_t nowMs,
                           CoarsePositionReq* req) {
  memset(req, 0, sizeof *req);
  if (!hasPosition) {
    vx_loc_fw::log_verbose(LocAPIChannel::TAG, "KelAdaptor_sendWiFiFix skip position injection");
    return;
  }
  req->latitudeValid = 1;
  req->latitude = latitude;
  req->longitudeValid = 1;
  req->longitude = longitude;
  req->uncertaintyValid = 1;
  req->uncertainty = hepe < kMinUncertainty ? kMinUncertainty : hepe;
  req->confidenceValid = 1;
  req->confidence = kConfidence;
  req->flag42 = 1;
  req->code44 = kCoarseCode44;
  req->timestampValid = 1;
  req->timestampMs = nowMs;
  req->flag112 = 1;
  req->flag120 = 1;
  req->code124 = kCoarseCode124;
  req->rawUncertaintyValid = 1;
  req->rawUncertainty = hepe;
  req->rawConfidenceValid = 1;
  req->rawConfidence = kConfidence;
  vx_loc_fw::log_debug(LocAPIChannel::TAG, "timestamp for CPI is %f (msec)",
                       static_cast<double>(static_cast<float>(nowMs)));
  vx_loc_fw::log_debug(LocAPIChannel::TAG, "latitude = %f longitude = %f PUNC = %f rawPUNC = %f", latitude,
                       longitude, static_cast<double>(req->uncertainty), static_cast<double>(req->rawUncertainty));
}

static void fill_scan(const WifiScan& scan, WifiApInfoReq* req) {
  int n = scan.count > WifiApInfoReq::kMaxAccessPoints ? WifiApInfoReq::kMaxAccessPoints : scan.count;
  vx_loc_fw::log_verbose(LocAPIChannel::TAG, "KelAdaptor_sendWiFiFix scan result: ");
  req->apCount = n;
  for (int i = 0; i < n; ++i) {
    WifiApEntry& entry = req->apList[i];
    for (int octet = 0; octet < 6; ++octet) {
      entry.mac[octet] = static_cast<uint8_t>(scan.macs[6 * i + octet] & 0xFF);
    }
    entry.rssi = scan.rssis[i];
    entry.channel = static_cast<uint16_t>(scan.channels[i] & 0xFFFF);
    vx_loc_fw::log_verbose(LocAPIChannel::TAG,
                           "KelAdaptor_sendWiFiFix [%2d]: %02X%02X%02X %02X%02X%02X, rssi %3d, channel %d", i,
                           entry.mac[0], entry.mac[1], entry.mac[2], entry.mac[3], entry.mac[4], entry.mac[5],
                           entry.rssi, entry.channel);
  }
}

static void fill_placeholder_scan(WifiApInfoReq* req) {
  vx_loc_fw::log_verbose(LocAPIChannel::TAG, "KelAdaptor_sendWiFiFix skip scan result injection");
  req->apCount = kPlaceholderCount;
  for (int i = 0; i < kPlaceholderCount; ++i) {
    WifiApEntry& entry = req->apList[i];
    memset(entry.mac, i, sizeof entry.mac);
    entry.rssi = kPlaceholderRssi;
    entry.channel = kPlaceholderChannel;
  }
}

void build_wifi_ap_info(bool hasPosition, double latitude, double longitude, float hepe, const WifiScan& scan,
                        WifiApInfoReq* req) {
  memset(req, 0, sizeof *req);
  req->apListValid = 1;
  if (scan.count > 0) {
    fill_scan(scan, req);
  } else {
    fill_placeholder_scan(req);
  }
  req->flag0 = 1;
  req->word4 = kApInfoWord4;
  req->positionValid = hasPosition ? 1 : 0;
  if (hasPosition) {
    uint16_t raw = hepe_as_integer(hepe);
    req->rawHepeValid = 1;
    req->rawHepe = raw;
    req->hepe = raw < kMinHepe ? kMinHepe : raw;
    req->latitudeScaled = scaled_degrees(latitude, kLatitudeScale);
    req->longitudeScaled = scaled_degrees(longitude, kLongitudeScale);
    vx_loc_fw::log_debug(LocAPIChannel::TAG, "hepe = %u rawHepe = %u", req->hepe, req->rawHepe);
    req->byte34 = kApInfoByte34WithPosition;
    req->code36 = kApInfoCodeWithPosition;
  } else {
    req->code36 = kApInfoCodeWithoutPosition;
  }
}
