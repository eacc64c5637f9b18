// Decoding of the modem service's records inside a captured exchange, for
// postcard_dump --modem: requests 57 and 71, indications 103 and 131, field
// by field with names and units, from the one message catalogue.
#ifndef OMBRIX_TOOLS_MODEM_RECORDS_H
#define OMBRIX_TOOLS_MODEM_RECORDS_H

#include <stdint.h>
#include <stdio.h>

namespace postcard_dump {

// Prints the record bytes[0, size) of a request (request true) or an
// indication of id, each line indented by indent spaces. Ids without a
// record layout print their status word or nothing; a record of the wrong
// size says so instead of being decoded.
void print_modem_record(bool request, uint32_t id, const uint8_t* bytes, uint32_t size, int indent, FILE* out);

}  // namespace postcard_dump

#endif  // OMBRIX_TOOLS_MODEM_RECORDS_H
