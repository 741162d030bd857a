/*
 * Supplies the error and text handling that the rest of the library builds on. A message number is
 * first looked up in kHostCodes: with a host code, its text and its report go through the host
 * catalogue; without one, the text comes from the library's string table and the error is written
 * directly on the message with code 0. Failed HRESULTs take another path, raised by CheckHResult
 * as engine exceptions.
 */
#include "gptools/GpUtils/GpUtils.h"

#include "gptools/GpUtils/StringTable.h"

namespace gputils {

namespace {

constexpr const char* kSource = "GpUtils/GpUtils";

struct HostCode {
    int number;
    int code;
};
// A number left out here, such as kMsgCancelled, gets host code 0 and so its text from the string
// table.
constexpr HostCode kHostCodes[] = {
    {kMsgPathMissing, 110},   {kMsgOutputExists, 12},    {kMsgFailure, 999999},   {kMsgTooFewValues, 588},
    {kMsgBadValueCount, 583}, {kMsgNotMapDocument, 711}, {kMsgRequired, 530},
};

}  // namespace

str_t HResultText(HRESULT hr) { return str_t(com_error(hr).ErrorMessage()); }

void CheckHResult(HRESULT hr, const char* file, int line) {
    if (SUCCEEDED(hr)) return;
    str_t text = HResultText(hr);
    text += u"; ";
    str_t message;
    message.FormatA("%s (code %08X)\n", text.c_str(), static_cast<unsigned>(hr));
    decore::ThrowException(decore::SourcePosition(file, line), message);
}

str_t ToStr(const hostgp::Text& t) { return str_t(t.c_str()); }
hostgp::Text ToText(const str_t& s) { return hostgp::Text(s.w_str()); }

int HostErrorCode(int messageNumber) {
    for (const auto& h : kHostCodes)
        if (h.number == messageNumber) return h.code;
    return 0;
}

const hostgp::MessageCatalog& Catalog() {
    // Made on the first call and kept for the process. If Make returns null, that null is kept
    // too, and each later call raises again.
    static const Ref<hostgp::MessageCatalog> catalogue = Make<hostgp::Utilities>();
    if (!catalogue) throw com_error(E_POINTER);
    return *catalogue;
}

str_t LoadMessage(int messageNumber) {
    if (int code = HostErrorCode(messageNumber)) return ToStr(Catalog().TextOf(code));
    const char16_t* text = TableText(messageNumber);
    return text ? str_t(text) : str_t();
}

str_t FormatText(const str_t& text, std::initializer_list<str_t> args) {
    std::vector<hostgp::Text> a;
    for (const auto& s : args) a.push_back(ToText(s));
    return ToStr(hostgp::FormatMessage(ToText(text), a));
}

void gp_exception::Report(const str_t& prefix, int index, hostgp::Messages* list) const {
    str_t text = prefix.empty() ? m_message : prefix + u": " + m_message;
    if (int code = HostErrorCode(m_number)) {
        // The catalogue route takes the list and index as they are; the route below needs a list
        // and raises E_POINTER without one.
        Catalog().ReplaceMessage(index, m_type, code, ToText(text), list);
        return;
    }
    if (!list) throw com_error(E_POINTER);
    HRESULT hr = S_OK;
    Ref<hostgp::Message> m = list->At(index, &hr);
    GP_CHECK(hr, kSource);
    SetCodedMessage(m.get(), m_type, m_number, text);
}

void SetCodedMessage(hostgp::Message* message, int type, int number, const str_t& text) {
    if (!message) throw com_error(E_POINTER);
    message->SetType(type);
    message->SetErrorCode(HostErrorCode(number));
    message->SetDescription(ToText(text));
}

bool ReadVarUInt(const std::uint8_t*& cursor, const std::uint8_t* end, std::uint32_t& out) {
    std::uint64_t value = 0;
    const std::uint8_t* p = cursor;
    // Five groups of 7 bits are the most a 32-bit number needs, so a sixth byte is never read. The
    // bytes AC 02 give 0x2C + (2 << 7) = 44 + 256 = 300.
    for (int shift = 0; p < end && shift < 35; shift += 7) {
        std::uint8_t b = *p++;
        value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (b < 0x80) {
            // Five groups hold 35 bits, so the sum is kept in 64 bits and checked before
            // narrowing.
            if (value > 0xFFFFFFFFu) return false;
            out = static_cast<std::uint32_t>(value);
            cursor = p;
            return true;
        }
    }
    return false;
}

std::u16string GroupedNumber(long n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    // Working from the right keeps the remaining positions valid: 1234567 becomes 1234,567 and
    // then 1,234,567. The sign is added afterwards, or -123 would become -,123.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
    if (n < 0) digits.insert(0, "-");
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace gputils
