// The texts of the result codes declared in vx_loc_fw/serial.h, one table a
// function, so a caller can log or show what a code means.
#include "base/code_text.h"
#include "vx_loc_fw/serial.h"

namespace vx_loc_fw {
namespace {

// OutMemoryStream::append.
constexpr CodeText kSerialFnOutStreamAppend[] = {
    {OUT_STREAM_APPEND_OK, "success"},
    {OUT_STREAM_APPEND_NO_ROOM, "the buffer could not grow (size 0, no memory, or past 4 GiB): nothing changed"},
    {OUT_STREAM_APPEND_NULL_DATA, "the data is null with a non-zero size: nothing changed"},
};

// OutMemoryStreamImpl::expand.
constexpr CodeText kSerialFnOutStreamExpand[] = {
    {OUT_STREAM_EXPAND_OK, "success"},
    {OUT_STREAM_EXPAND_NOTHING, "the size is 0"},
    {OUT_STREAM_EXPAND_NO_MEMORY, "the larger buffer cannot be had"},
};

// InMemoryStream::setBufferOwnership.
constexpr CodeText kSerialFnInStreamSetBufferOwnership[] = {
    {IN_STREAM_OK, "success"},
    {IN_STREAM_OWNERSHIP_NULL_BUFFER, "the buffer pointer is null"},
    {IN_STREAM_OWNERSHIP_REFUSED, "the buffer was refused: it is left as it was"},
};

// InMemoryStream::setBuffer.
constexpr CodeText kSerialFnInStreamSetBuffer[] = {
    {IN_STREAM_OK, "success"},
    {IN_STREAM_SET_BUFFER_REFUSED, "the range shares bytes with the owned buffer: nothing changed"},
};

// InMemoryStream::extract.
constexpr CodeText kSerialFnInStreamExtract[] = {
    {IN_STREAM_OK, "success"},
    {IN_STREAM_EXTRACT_NOTHING, "the size is 0"},
    {IN_STREAM_EXTRACT_NO_BUFFER, "the stream has no buffer"},
    {IN_STREAM_EXTRACT_PAST_END, "fewer bytes are left than asked for: nothing was copied"},
};

// InMemoryStream::setGetCursor.
constexpr CodeText kSerialFnInStreamSetGetCursor[] = {
    {IN_STREAM_OK, "success"},
    {IN_STREAM_CURSOR_PAST_END, "the position is beyond the end: the cursor stays"},
};

// OutPostcard::init.
constexpr CodeText kSerialFnOutCardInit[] = {
    {OUT_CARD_OK, "success"},
    {OUT_CARD_INIT_NOT_NEW, "the writer was opened before"},
    {OUT_CARD_INIT_NO_STREAM, "no memory for the writer's stream"},
    {OUT_CARD_INIT_NO_LENGTH_WORD, "the length word could not be written (the writer stays new)"},
};

// OutPostcard::finalize.
constexpr CodeText kSerialFnOutCardFinalize[] = {
    {OUT_CARD_OK, "success"},
    {OUT_CARD_FINALIZE_NOT_OPEN, "the writer is not open (or a reader took its bytes over)"},
    {OUT_CARD_FINALIZE_FAILED, "the card is too short, or the terminator could not be written"},
};

// the typed adds of OutPostcard.
constexpr CodeText kSerialFnOutCardAdd[] = {
    {OUT_CARD_ADD_OK, "success"},
    {OUT_CARD_ADD_NOT_OPEN, "the writer is not open (or a reader took its bytes over)"},
    {OUT_CARD_ADD_NULL_NAME, "the name is null"},
    {OUT_CARD_ADD_EMPTY_NAME, "the name is empty"},
    {OUT_CARD_ADD_NAME_TOO_LONG, "the name is longer than 255 characters"},
    {OUT_CARD_ADD_TYPE_FAILED, "the type code could not be appended"},
    {OUT_CARD_ADD_NAME_SIZE_FAILED, "the name size could not be appended"},
    {OUT_CARD_ADD_NAME_FAILED, "the name could not be appended"},
    {OUT_CARD_ADD_VALUE_FAILED, "the value could not be appended"},
};

// OutPostcard::addString.
constexpr CodeText kSerialFnOutCardAddString[] = {
    {OUT_CARD_STRING_OK, "success"},
    {OUT_CARD_STRING_NULL_NAME, "the name is null"},
    {OUT_CARD_STRING_NULL_VALUE, "the value is null"},
    {OUT_CARD_STRING_FAILED, "the field could not be added"},
};

// OutPostcard::addBlob and OutPostcardImpl::addBlobWithType.
constexpr CodeText kSerialFnOutCardAddBlob[] = {
    {OUT_CARD_BLOB_OK, "success"},
    {OUT_CARD_BLOB_NOT_OPEN, "the writer is not open (or a reader took its bytes over)"},
    {OUT_CARD_BLOB_NULL_NAME, "the name is null"},
    {OUT_CARD_BLOB_EMPTY_NAME, "the name is empty"},
    {OUT_CARD_BLOB_NAME_TOO_LONG, "the name is longer than 255 characters"},
    {OUT_CARD_BLOB_NULL_DATA, "the data is null"},
    {OUT_CARD_BLOB_TYPE_FAILED, "the type code could not be appended"},
    {OUT_CARD_BLOB_NAME_SIZE_FAILED, "the name size could not be appended"},
    {OUT_CARD_BLOB_NAME_FAILED, "the name could not be appended"},
    {OUT_CARD_BLOB_LENGTH_FAILED, "the length could not be appended"},
    {OUT_CARD_BLOB_DATA_FAILED, "the size is 0, or the data could not be appended"},
};

// OutPostcard::addCard.
constexpr CodeText kSerialFnOutCardAddCard[] = {
    {OUT_CARD_CARD_OK, "success"},
    {OUT_CARD_CARD_NULL_NAME, "the name is null"},
    {OUT_CARD_CARD_NULL_CARD, "the card is null"},
    {OUT_CARD_CARD_NOT_FINALIZED, "the card is not finalized"},
    {OUT_CARD_CARD_FAILED, "the field could not be added"},
};

// the array adds of OutPostcard.
constexpr CodeText kSerialFnOutCardAddArray[] = {
    {OUT_CARD_ARRAY_OK, "success"},
    {OUT_CARD_ARRAY_NOT_OPEN, "the writer is not open (or a reader took its bytes over)"},
    {OUT_CARD_ARRAY_NULL_NAME, "the name is null"},
    {OUT_CARD_ARRAY_EMPTY_NAME, "the name is empty"},
    {OUT_CARD_ARRAY_NAME_TOO_LONG, "the name is longer than 255 characters"},
    {OUT_CARD_ARRAY_NULL_VALUES, "the values are null"},
    {OUT_CARD_ARRAY_BAD_COUNT, "the count is not positive, or too large for the 32-bit byte count"},
    {OUT_CARD_ARRAY_TYPE_FAILED, "the type code could not be appended"},
    {OUT_CARD_ARRAY_NAME_SIZE_FAILED, "the name size could not be appended"},
    {OUT_CARD_ARRAY_NAME_FAILED, "the name could not be appended"},
    {OUT_CARD_ARRAY_LENGTH_FAILED, "the byte count could not be appended"},
    {OUT_CARD_ARRAY_ELEMENTS_FAILED, "the elements could not be appended"},
};

// InPostcard::init.
constexpr CodeText kSerialFnInCardInit[] = {
    {IN_CARD_INIT_OK, "success"},
    {IN_CARD_INIT_NULL_BUFFER, "the buffer is null"},
    {IN_CARD_INIT_NO_BYTES, "the size is 0"},
    {IN_CARD_INIT_NO_STREAM, "the reader has no stream"},
    {IN_CARD_INIT_REFUSED, "the range lies inside the reader's own buffer: it reads on as before"},
};

// the typed gets of InPostcard (getInt32 and the like, getBool).
constexpr CodeText kSerialFnInCardGet[] = {
    {IN_CARD_GET_OK, "success"},
    {IN_CARD_ABSENT, "no such field"},
    {IN_CARD_GET_NULL_NAME, "the name is null"},
    {IN_CARD_GET_UNREADABLE, "the field could not be read (damaged bytes)"},
    {IN_CARD_GET_CUT_SHORT, "the value runs past the card's end"},
};

// InPostcard::getString.
constexpr CodeText kSerialFnInCardGetString[] = {
    {IN_CARD_GET_OK, "success"},
    {IN_CARD_ABSENT, "no such field"},
    {IN_CARD_STRING_NULL_NAME, "the name is null"},
    {IN_CARD_STRING_NULL_OUTPUT, "the output pointer is null"},
    {IN_CARD_STRING_UNREADABLE, "the field could not be read (damaged bytes)"},
    {IN_CARD_STRING_NO_DATA, "the value has no bytes"},
    {IN_CARD_STRING_EMPTY, "the value is empty, without its terminating 0"},
    {IN_CARD_STRING_UNTERMINATED, "the value does not end in 0"},
};

// InPostcard::getStringDup.
constexpr CodeText kSerialFnInCardGetStringDup[] = {
    {IN_CARD_GET_OK, "success"},
    {IN_CARD_ABSENT, "no such field"},
    {IN_CARD_DUP_NULL_OUTPUT, "the output pointer is null"},
    {IN_CARD_DUP_NOT_READ, "the string could not be read"},
    {IN_CARD_DUP_NO_MEMORY, "no memory for the copy"},
};

// InPostcard::getBlob.
constexpr CodeText kSerialFnInCardGetBlob[] = {
    {IN_CARD_GET_OK, "success"},
    {IN_CARD_ABSENT, "no such field"},
    {IN_CARD_BLOB_NULL_NAME, "the name is null"},
    {IN_CARD_BLOB_NULL_OUTPUT, "an output pointer is null"},
    {IN_CARD_BLOB_UNREADABLE, "the field could not be read (damaged bytes)"},
    {IN_CARD_BLOB_NO_LENGTH, "the value's length word is missing"},
    {IN_CARD_BLOB_CUT_SHORT, "the value runs past the card's end"},
};

// InPostcard::getCard.
constexpr CodeText kSerialFnInCardGetCard[] = {
    {IN_CARD_GET_OK, "success"},
    {IN_CARD_ABSENT, "no such field"},
    {IN_CARD_CARD_NULL_NAME, "the name is null"},
    {IN_CARD_CARD_NULL_OUTPUT, "the output pointer is null"},
    {IN_CARD_CARD_UNREADABLE, "the field could not be read (damaged bytes)"},
    {IN_CARD_CARD_NO_MEMORY, "no memory for the nested reader"},
    {IN_CARD_CARD_INIT_FAILED, "the nested card could not be read"},
};

// the array gets of InPostcard.
constexpr CodeText kSerialFnInCardGetArray[] = {
    {IN_CARD_ARRAY_OK, "success"},
    {IN_CARD_ARRAY_NULL_NAME, "the name is null"},
    {IN_CARD_ARRAY_NULL_COUNT, "the count pointer is null"},
    {IN_CARD_ARRAY_NOT_FOUND, "the field is absent or could not be read"},
    {IN_CARD_ARRAY_BAD_BYTE_COUNT, "the byte count is not a whole number of elements"},
    {IN_CARD_ARRAY_EMPTY, "the array has no element"},
    {IN_CARD_ARRAY_NO_ROOM, "more elements than *count"},
};

// InPostcardImpl::findField.
constexpr CodeText kSerialFnInCardFindField[] = {
    {IN_CARD_GET_OK, "success"},
    {IN_CARD_ABSENT, "no such field"},
    {IN_CARD_FIND_NULL_NAME, "the name is null"},
    {IN_CARD_FIND_NO_STREAM, "the reader has no bytes"},
    {IN_CARD_FIND_NO_LENGTH_WORD, "the card's length word is missing"},
    {IN_CARD_FIND_EMPTY_NAME, "the name is empty"},
    {IN_CARD_FIND_PAST_CARD_END, "damaged bytes: a field or the found value runs past the card's end"},
    {IN_CARD_FIND_NO_TYPE, "damaged bytes: a type code is missing"},
    {IN_CARD_FIND_NO_NAME_SIZE, "damaged bytes: a name size is missing"},
    {IN_CARD_FIND_NO_NAME, "damaged bytes: a name is cut short"},
    {IN_CARD_FIND_BAD_VALUE, "damaged bytes: a value could not be skipped"},
};

// InPostcardImpl::skipValueByType.
constexpr CodeText kSerialFnInCardSkipValue[] = {
    {IN_CARD_GET_OK, "success"},
    {IN_CARD_SKIP_NOTHING, "the value has no bytes to skip"},
    {IN_CARD_SKIP_CUT_SHORT, "the value is cut short"},
    {IN_CARD_SKIP_TYPE_ZERO, "the type code is 0"},
    {IN_CARD_SKIP_UNKNOWN_TYPE, "the type code is unknown"},
    {IN_CARD_SKIP_NO_LENGTH, "the length word of a string or card is missing"},
    {IN_CARD_SKIP_ZERO_LENGTH, "a string or card has length 0"},
    {IN_CARD_SKIP_NO_BYTE_COUNT, "the byte count of a blob or array is missing"},
};

// Every function of the header, in the order of SerialFunction.
constexpr CodeTable kSerialTables[] = {
    {SERIAL_FN_OUT_STREAM_APPEND, kSerialFnOutStreamAppend},
    {SERIAL_FN_OUT_STREAM_EXPAND, kSerialFnOutStreamExpand},
    {SERIAL_FN_IN_STREAM_SET_BUFFER_OWNERSHIP, kSerialFnInStreamSetBufferOwnership},
    {SERIAL_FN_IN_STREAM_SET_BUFFER, kSerialFnInStreamSetBuffer},
    {SERIAL_FN_IN_STREAM_EXTRACT, kSerialFnInStreamExtract},
    {SERIAL_FN_IN_STREAM_SET_GET_CURSOR, kSerialFnInStreamSetGetCursor},
    {SERIAL_FN_OUT_CARD_INIT, kSerialFnOutCardInit},
    {SERIAL_FN_OUT_CARD_FINALIZE, kSerialFnOutCardFinalize},
    {SERIAL_FN_OUT_CARD_ADD, kSerialFnOutCardAdd},
    {SERIAL_FN_OUT_CARD_ADD_STRING, kSerialFnOutCardAddString},
    {SERIAL_FN_OUT_CARD_ADD_BLOB, kSerialFnOutCardAddBlob},
    {SERIAL_FN_OUT_CARD_ADD_CARD, kSerialFnOutCardAddCard},
    {SERIAL_FN_OUT_CARD_ADD_ARRAY, kSerialFnOutCardAddArray},
    {SERIAL_FN_IN_CARD_INIT, kSerialFnInCardInit},
    {SERIAL_FN_IN_CARD_GET, kSerialFnInCardGet},
    {SERIAL_FN_IN_CARD_GET_STRING, kSerialFnInCardGetString},
    {SERIAL_FN_IN_CARD_GET_STRING_DUP, kSerialFnInCardGetStringDup},
    {SERIAL_FN_IN_CARD_GET_BLOB, kSerialFnInCardGetBlob},
    {SERIAL_FN_IN_CARD_GET_CARD, kSerialFnInCardGetCard},
    {SERIAL_FN_IN_CARD_GET_ARRAY, kSerialFnInCardGetArray},
    {SERIAL_FN_IN_CARD_FIND_FIELD, kSerialFnInCardFindField},
    {SERIAL_FN_IN_CARD_SKIP_VALUE, kSerialFnInCardSkipValue},
};

// Built while compiling: the constexpr forces pool_code_texts to be evaluated then, so no start-up
// code has to run before the first lookup. kSerialTables goes in as a template argument, not a
// call argument, so it must be a constant with static storage, defined above this line, and the
// type behind auto depends on it. This object is all that the lookup below consults. A new
// per-function table therefore has no effect until it also has a row in kSerialTables, pairing it
// with its SerialFunction value.
constexpr auto kSerialTexts = pool_code_texts<kSerialTables>();

}  // namespace

// The code alone does not select a text; function says which operation returned it, so a caller
// must pass the one it really called. IN_STREAM_OK, for instance, stands in several stream tables,
// and a missing field is IN_CARD_ABSENT for getBlob, while the array gets answer
// IN_CARD_ARRAY_NOT_FOUND both for that and for a field that could not be read. As an example,
// SERIAL_FN_IN_STREAM_EXTRACT with IN_STREAM_EXTRACT_NO_BUFFER leads to the row "the stream has no
// buffer". What comes back for a pair without a row is decided by find, as nothing is checked here
// first.
const char* serial_describe_code(SerialFunction function, int code) { return kSerialTexts.find(function, code); }

}  // namespace vx_loc_fw
