// The geoprocessing library's small services: the HRESULT check, the
// library's error and its report into a parameter's message, message texts
// (own string table or the host catalogue), coded messages, and the
// variable-length number reader.
#pragma once

#include <cstdint>

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/str_t.h"
#include "platform/com/error.h"
#include "platform/host/gp/Parameter.h"

namespace gputils {

using decore::str_t;
using hostgp::Make;
using hostgp::Ref;

// The COM error exception: an HRESULT raised by a host call or by a missing
// host object.
using com_error = ::_com_error;

// The system's text of an HRESULT without a trailing line break; without
// one, "IDispatch error #%d" (code less 0x80040200) for 0x80040201 to
// 0x8004FFFF, else "Unknown error 0x%0lX".
str_t HResultText(HRESULT hr);

// Returns for a code that is not a failure; otherwise raises
// decore::Exception with "<text>;  (code XXXXXXXX)\n" at (file, line).
void CheckHResult(HRESULT hr, const char* file, int line);
#define GP_CHECK(hr, source) ::gputils::CheckHResult((hr), (source), __LINE__)

// Text conversions between the host and the engine.
str_t ToStr(const hostgp::Text& t);
hostgp::Text ToText(const str_t& s);

// Message numbers of the library.
enum MessageNumber : int {
    kMsgTrue = 20000,
    kMsgFalse = 20001,
    kMsgPathMissing = 20002,
    kMsgOutputExists = 20004,
    kMsgCancelled = 20006,
    kMsgFailure = 20007,
    kMsgTooFewValues = 20008,
    kMsgBadValueCount = 20009,
    kMsgGroupLayer = 20010,
    kMsgNotMapDocument = 20011,
    kMsgRequired = 20012,
};

// Host error code of a message number; 0 when it has none.
int HostErrorCode(int messageNumber);

// The host's text of the number's host code, else the text of the number in
// the library's own string table, else the empty text.
str_t LoadMessage(int messageNumber);

// Fills a text of the catalogue or the string table with arguments; the text
// is never used as a printf format.
str_t FormatText(const str_t& text, std::initializer_list<str_t> args);

// The process-wide catalogue. Raises com_error(E_POINTER) when it cannot be
// made.
const hostgp::MessageCatalog& Catalog();

class gp_exception {
public:
    gp_exception(const str_t& message, int number, int type) : m_message(message), m_number(number), m_type(type) {}
    const str_t& Message() const { return m_message; }
    int Number() const { return m_number; }
    int Type() const { return m_type; }
    // Writes the error into the message at index: "%s: %s" of prefix and
    // message (the bare message without a prefix), with the number's host
    // code through the catalogue, or with code 0 on the message itself.
    void Report(const str_t& prefix, int index, hostgp::Messages* list) const;

private:
    str_t m_message;
    int m_number;
    int m_type;
};

// Sets type, then the host code of the number (0 when none), then the text.
void SetCodedMessage(hostgp::Message* message, int type, int number, const str_t& text);

// "1,643": a count with its thousands grouped.
std::u16string GroupedNumber(long n);

// Reads a number of 7-bit groups, least significant first, every byte but
// the last with its high bit set. False (cursor unchanged) when the bytes end
// before the last group or the number needs more than 32 bits.
bool ReadVarUInt(const std::uint8_t*& cursor, const std::uint8_t* end, std::uint32_t& out);

}  // namespace gputils
