#include "gptools/GpUtils/GpUtils.h"


namespace gputils {

namespace {

constexpr const char* kSource = "GpUtils/GpUtils";

struct HostCode {
    int number;
    int code;
};
constexpr HostCode kHostCodes[] = {
    {kMsgPathMissing, 110},   {kMsgOutputExists, 12},    {kMsgFailure, 999999},   {kMsgTooFewValues, 588},
    {kMsgBadValueCount, 583}, {kMsgNotMapDocument, 711}, {kMsgRequired, 530},
};

struct OwnText {
    int number;
    const char16_t* text;
};
// The library's own string table.
constexpr OwnText kStrings[] = {
    {100, u"Mobile Tools"},
    {202, u"Create Mobile Basemap"},
    {204, u"Creates vector basemap data optimized and ready for use with Teldra Mobile applications"},
    {205, u"Extraction Layers"},
    {206, u"Map document"},
    {207, u"in_map_document"},
    {208, u"in_data_frame"},
    {209, u"Data frame"},
    {210, u"out_folder"},
    {211, u"Output folder"},
    {214, u"extract_extent"},
    {215, u"Extract extent"},
    {216, u"extract_boundary"},
    {217, u"Extract boundary"},
    {228, u"in_layer"},
    {229, u"Layers to extract"},
    {231, u"Extraction Options"},
    {260, u"CreateMobileBasemap"},
    {303, u"Generate Mobile Service Cache"},
    {305, u"Generates a mobile service cache ready for use with Teldra Mobile applications"},
    {313, u"out_mobile_data_folder"},
    {314, u"Output mobile data folder"},
    {kMsgTrue, u"true"},
    {kMsgFalse, u"false"},
    {kMsgCancelled, u"Cancelled function"},
    {kMsgGroupLayer, u"[*Group Layer*]"},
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
    static const Ref<hostgp::MessageCatalog> catalogue = Make<hostgp::Utilities>();
    if (!catalogue) throw com_error(E_POINTER);
    return *catalogue;
}

str_t LoadMessage(int messageNumber) {
    if (int code = HostErrorCode(messageNumber)) return ToStr(Catalog().TextOf(code));
    for (const auto& s : kStrings)
        if (s.number == messageNumber) return str_t(s.text);
    return str_t();
}

str_t FormatText(const str_t& text, std::initializer_list<str_t> args) {
    std::vector<hostgp::Text> a;
    for (const auto& s : args) a.push_back(ToText(s));
    return ToStr(hostgp::FormatMessage(ToText(text), a));
}

void gp_exception::Report(const str_t& prefix, int index, hostgp::Messages* list) const {
    str_t text = prefix.empty() ? m_message : prefix + u": " + m_message;
    if (int code = HostErrorCode(m_number)) {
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
    for (int shift = 0; p < end && shift < 35; shift += 7) {
        std::uint8_t b = *p++;
        value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (b < 0x80) {
            if (value > 0xFFFFFFFFu) return false;
            out = static_cast<std::uint32_t>(value);
            cursor = p;
            return true;
        }
    }
    return false;
}

}  // namespace gputils
