// Writes a postcard with a field of every kind to DIR/sample.card, and the
// same card cut short to DIR/sample-cut.card, for the dump tool's test; and
// the hostile cards the tool must survive:
//   deep.card          cards nested 15,000 deep, well-formed
//   forged-name.card   an int32 whose name holds a newline and an escape
//   nul-name.card      an int32 named "A\0B"
//   huge-length.card   a length word of 0xffffffff before one field header
#include <stdio.h>

#include <string>

#include "serial_fixture.h"
#include "vx_loc_fw/serial.h"

using namespace vx_loc_fw;

namespace {

bool write_file(const std::string& path, const serial_test::Bytes& bytes) {
  FILE* out = fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return fclose(out) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  OutPostcard* position = serial_test::open_writer();
  OutPostcard* card = serial_test::open_writer();
  if (position == nullptr || card == nullptr) return 1;
  const double latitude = 48.125, longitude = -11.5;
  const float hepe = 25.5f;
  position->addDouble("lat", latitude);
  position->addDouble("lon", longitude);
  position->addFloat("hepe", hepe);
  position->finalize();

  const long long i64 = -9000000000LL;
  const unsigned long long u64 = 18000000000ULL;
  const int i32 = -70000;
  const unsigned int u32 = 4000000000u;
  const short i16 = -300;
  const unsigned short u16 = 60000;
  const char i8 = static_cast<char>(-5);
  const unsigned char u8 = 250;
  const int macs[] = {1, 2, 3};
  const short rssis[] = {-40, -71};
  const bool seen[] = {true, false};
  const unsigned char blob[] = {0xde, 0xad, 0xbe, 0xef};
  card->addString("name", "north \"gate\"");
  card->addInt64("i64", i64);
  card->addUInt64("u64", u64);
  card->addInt32("i32", i32);
  card->addUInt32("u32", u32);
  card->addInt16("i16", i16);
  card->addUInt16("u16", u16);
  card->addInt8("i8", i8);
  card->addUInt8("u8", u8);
  card->addBool("ok", true);
  card->addBlob("raw", blob, sizeof blob);
  card->addArrayInt32("macs", 3, macs);
  card->addArrayInt16("rssis", 2, rssis);
  card->addArrayBool("seen", 2, seen);
  card->addCard("position", position);
  if (card->finalize() != 0) return 1;
  const serial_test::Bytes bytes = serial_test::bytes_of(card);
  delete card;
  delete position;
  // Cut inside the nested card: the fields before it print, then the damage.
  const serial_test::Bytes cut(bytes.begin(), bytes.end() - 12);
  const serial_test::Bytes forged = {0x18, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x0f, 0x00, 'x', '\n', 'f', 'o',
                                     'r',  'g',  'e',  'd',  ' ',  ' ',  0x1b, '[',  '2', 'J',  0x00, 0x01,
                                     0x00, 0x00, 0x00, 0x00};
  const serial_test::Bytes nul_name = {0x0d, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x04, 0x00, 'A',
                                       0x00, 'B',  0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
  const serial_test::Bytes huge = {0xff, 0xff, 0xff, 0xff, 0x0c, 0x00};
  return write_file(dir + "/sample.card", bytes) && write_file(dir + "/sample-cut.card", cut) &&
                 write_file(dir + "/deep.card", serial_test::nested_cards(15000)) &&
                 write_file(dir + "/forged-name.card", forged) && write_file(dir + "/nul-name.card", nul_name) &&
                 write_file(dir + "/huge-length.card", huge)
             ? 0
             : 1;
}
