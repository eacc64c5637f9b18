// The modem location service's messages as this system uses them: the ids
// of the four requests, their request records and the indications they are
// answered with. The adaptor builds and reads these records; the host
// simulator of the client library takes and answers them, so both compile
// against this one description.
//
// The layouts are the service's wire format (little-endian, natural
// alignment as on 32-bit ARM): every size and offset is asserted below.
// Bytes not named here are not interpreted; zero-fill a record before use.
//
//   id   request                         indication
//   57   CoarsePositionReq, 144 bytes    StatusInd
//   71   WifiApInfoReq, 2520 bytes       StatusInd
//   103  PositionReq, one 32-bit word    BestPositionInd, 424 bytes
//   131  PositionReq, one 32-bit word    WwanPositionInd, 160 bytes
//
// Every request is answered by the indication of the same id.
#ifndef OMBRIX_MODEM_CLIENT_LOC_SERVICE_MESSAGES_H
#define OMBRIX_MODEM_CLIENT_LOC_SERVICE_MESSAGES_H

#include <stddef.h>
#include <stdint.h>

const uint32_t kMsgCoarsePosition = 57;  // coarse position injection
const uint32_t kMsgWifiApInfo = 71;      // WiFi access-point information injection
const uint32_t kMsgBestPosition = 103;   // best available position
const uint32_t kMsgWwanPosition = 131;   // available WWAN position

// Requests 103 and 131: one word the caller passes through unchanged.
struct PositionReq {
  int32_t requestWord;
};

static_assert(sizeof(PositionReq) == 4, "PositionReq is 4 bytes");

// Indications. The bare status answers requests 57 and 71; both fixes begin
// with the same 80 bytes, PositionFixFields, so code that reads a fix can
// take either through its `fix` member.

// Status word that opens every indication; 0 means success.
const uint32_t kIndicationStatusSuccess = 0;

struct StatusInd {
  uint32_t status;
};

struct PositionFixFields {
  uint32_t status;
  uint8_t reserved4[8];
  uint8_t latitudeValid;
  uint8_t reserved13[3];
  double latitude;  // degrees
  uint8_t longitudeValid;
  uint8_t reserved25[7];
  double longitude;  // degrees
  uint8_t uncertaintyValid;
  uint8_t reserved41[3];
  float uncertainty;  // horizontal position uncertainty
  uint8_t reserved48[16];
  uint8_t timestampValid;
  uint8_t reserved65[7];
  uint64_t timestampMs;  // Unix time in milliseconds
};

struct BestPositionInd {
  PositionFixFields fix;
  uint8_t reserved80[116];
  uint8_t techValid;
  uint8_t reserved197[3];
  uint32_t tech;
  uint8_t reserved204[220];
};

struct WwanPositionInd {
  PositionFixFields fix;
  uint8_t reserved80[80];
};

const size_t kStatusIndSize = sizeof(StatusInd);
const size_t kBestPositionIndSize = sizeof(BestPositionInd);
const size_t kWwanPositionIndSize = sizeof(WwanPositionInd);

static_assert(sizeof(StatusInd) == 4, "StatusInd is 4 bytes");
static_assert(sizeof(PositionFixFields) == 80, "fix fields are 80 bytes");
static_assert(sizeof(BestPositionInd) == 424, "BestPositionInd is 424 bytes");
static_assert(sizeof(WwanPositionInd) == 160, "WwanPositionInd is 160 bytes");

static_assert(offsetof(PositionFixFields, status) == 0, "status at 0");
static_assert(offsetof(PositionFixFields, latitudeValid) == 12, "latitudeValid at 12");
static_assert(offsetof(PositionFixFields, latitude) == 16, "latitude at 16");
static_assert(offsetof(PositionFixFields, longitudeValid) == 24, "longitudeValid at 24");
static_assert(offsetof(PositionFixFields, longitude) == 32, "longitude at 32");
static_assert(offsetof(PositionFixFields, uncertaintyValid) == 40, "uncertaintyValid at 40");
static_assert(offsetof(PositionFixFields, uncertainty) == 44, "uncertainty at 44");
static_assert(offsetof(PositionFixFields, timestampValid) == 64, "timestampValid at 64");
static_assert(offsetof(PositionFixFields, timestampMs) == 72, "timestampMs at 72");
static_assert(offsetof(BestPositionInd, techValid) == 196, "techValid at 196");
static_assert(offsetof(BestPositionInd, tech) == 200, "tech at 200");

// Request records of a WiFi fix injection; every byte not named is 0.

// Request 57: the coarse position. All zero when there is no position.
struct CoarsePositionReq {
  uint8_t latitudeValid;
  uint8_t reserved1[7];
  double latitude;
  uint8_t longitudeValid;
  uint8_t reserved17[7];
  double longitude;
  uint8_t uncertaintyValid;
  uint8_t reserved33[3];
  float uncertainty;
  uint8_t confidenceValid;
  uint8_t confidence;
  uint8_t flag42;
  uint8_t reserved43;
  uint32_t code44;
  uint8_t reserved48[48];
  uint8_t timestampValid;
  uint8_t reserved97[7];
  uint64_t timestampMs;
  uint8_t flag112;
  uint8_t reserved113[7];
  uint8_t flag120;
  uint8_t reserved121[3];
  uint32_t code124;
  uint8_t rawUncertaintyValid;
  uint8_t reserved129[3];
  float rawUncertainty;
  uint8_t rawConfidenceValid;
  uint8_t rawConfidence;
  uint8_t reserved138[6];
};

struct WifiApEntry {
  uint8_t mac[6];
  uint8_t reserved6[2];
  int32_t rssi;
  uint16_t channel;
  uint8_t byte14;
  uint8_t reserved15;
};

// Request 71: the access-point information, with the position it gave.
struct WifiApInfoReq {
  static const int kMaxAccessPoints = 50;

  uint8_t flag0;
  uint8_t reserved1[3];
  int32_t word4;
  uint8_t positionValid;
  uint8_t reserved9[7];
  double latitudeScaled;
  double longitudeScaled;
  uint16_t hepe;
  uint8_t byte34;
  uint8_t reserved35;
  int32_t code36;
  uint8_t apListValid;
  uint8_t reserved41[3];
  int32_t apCount;
  WifiApEntry apList[kMaxAccessPoints];
  uint8_t reserved848[8];
  uint8_t rawHepeValid;
  uint8_t reserved857;
  uint16_t rawHepe;
  uint8_t reserved860[1660];
};

// Values the service expects in the records.
namespace wifi_injection {
const uint8_t kConfidence = 68;
const uint32_t kCoarseCode44 = 2;
const uint32_t kCoarseCode124 = 3;
const int32_t kApInfoWord4 = -1;
const uint8_t kApInfoByte34WithPosition = 4;
const int32_t kApInfoCodeWithPosition = 0;
const int32_t kApInfoCodeWithoutPosition = 5;
const float kMinUncertainty = 1000.0f;
const uint16_t kMinHepe = 1000;
// 2^32/180 and 2^32/360 cut to four decimals, as the service defines them.
const double kLatitudeScale = 23860929.4222;
const double kLongitudeScale = 11930464.7111;
// Placeholder scan sent when there is none.
const int kPlaceholderCount = 4;
const int32_t kPlaceholderRssi = -80;
const uint16_t kPlaceholderChannel = 6;
}  // namespace wifi_injection

static_assert(sizeof(CoarsePositionReq) == 144, "CoarsePositionReq is 144 bytes");
static_assert(offsetof(CoarsePositionReq, latitude) == 8, "");
static_assert(offsetof(CoarsePositionReq, longitudeValid) == 16, "");
static_assert(offsetof(CoarsePositionReq, longitude) == 24, "");
static_assert(offsetof(CoarsePositionReq, uncertaintyValid) == 32, "");
static_assert(offsetof(CoarsePositionReq, uncertainty) == 36, "");
static_assert(offsetof(CoarsePositionReq, confidenceValid) == 40, "");
static_assert(offsetof(CoarsePositionReq, confidence) == 41, "");
static_assert(offsetof(CoarsePositionReq, flag42) == 42, "");
static_assert(offsetof(CoarsePositionReq, code44) == 44, "");
static_assert(offsetof(CoarsePositionReq, timestampValid) == 96, "");
static_assert(offsetof(CoarsePositionReq, timestampMs) == 104, "");
static_assert(offsetof(CoarsePositionReq, flag112) == 112, "");
static_assert(offsetof(CoarsePositionReq, flag120) == 120, "");
static_assert(offsetof(CoarsePositionReq, code124) == 124, "");
static_assert(offsetof(CoarsePositionReq, rawUncertaintyValid) == 128, "");
static_assert(offsetof(CoarsePositionReq, rawUncertainty) == 132, "");
static_assert(offsetof(CoarsePositionReq, rawConfidenceValid) == 136, "");
static_assert(offsetof(CoarsePositionReq, rawConfidence) == 137, "");

static_assert(sizeof(WifiApEntry) == 16, "WifiApEntry is 16 bytes");
static_assert(offsetof(WifiApEntry, rssi) == 8, "");
static_assert(offsetof(WifiApEntry, channel) == 12, "");
static_assert(offsetof(WifiApEntry, byte14) == 14, "");

static_assert(sizeof(WifiApInfoReq) == 2520, "WifiApInfoReq is 2520 bytes");
static_assert(offsetof(WifiApInfoReq, word4) == 4, "");
static_assert(offsetof(WifiApInfoReq, positionValid) == 8, "");
static_assert(offsetof(WifiApInfoReq, latitudeScaled) == 16, "");
static_assert(offsetof(WifiApInfoReq, longitudeScaled) == 24, "");
static_assert(offsetof(WifiApInfoReq, hepe) == 32, "");
static_assert(offsetof(WifiApInfoReq, byte34) == 34, "");
static_assert(offsetof(WifiApInfoReq, code36) == 36, "");
static_assert(offsetof(WifiApInfoReq, apListValid) == 40, "");
static_assert(offsetof(WifiApInfoReq, apCount) == 44, "");
static_assert(offsetof(WifiApInfoReq, apList) == 48, "");
static_assert(offsetof(WifiApInfoReq, rawHepeValid) == 856, "");
static_assert(offsetof(WifiApInfoReq, rawHepe) == 858, "");

#endif  // OMBRIX_MODEM_CLIENT_LOC_SERVICE_MESSAGES_H
