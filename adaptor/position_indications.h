// The indication records the modem location service answers with: the bare
// status of requests 57 and 71, and the position fixes of requests 103 (best
// available position, 424 bytes) and 131 (available WWAN position, 160
// bytes). Both fixes begin with the same 80 bytes, PositionFixFields, so code
// that reads a fix can take either through its `fix` member.
//
// The layouts are the service's wire format (little-endian, natural
// alignment as on 32-bit ARM): every size and offset is asserted below.
// Bytes not named here are not interpreted; zero-fill a record before use.
#ifndef OMBRIX_ADAPTOR_POSITION_INDICATIONS_H
#define OMBRIX_ADAPTOR_POSITION_INDICATIONS_H

#include <stddef.h>
#include <stdint.h>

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

const size_t kStatusIndSize = 4;
const size_t kBestPositionIndSize = 424;
const size_t kWwanPositionIndSize = 160;

static_assert(sizeof(StatusInd) == kStatusIndSize, "StatusInd is 4 bytes");
static_assert(sizeof(PositionFixFields) == 80, "fix fields are 80 bytes");
static_assert(sizeof(BestPositionInd) == kBestPositionIndSize, "BestPositionInd is 424 bytes");
static_assert(sizeof(WwanPositionInd) == kWwanPositionIndSize, "WwanPositionInd is 160 bytes");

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

#endif  // OMBRIX_ADAPTOR_POSITION_INDICATIONS_H
