/*
 * Collects small services for extractors that copy table rows and report progress.
 * CExtractProgress divides a run into bar steps and passes on the tracker's wish to continue;
 * Begin must come before Next, as it sets the step size. The value functions build on each other:
 * the integer form falls back on the double form, which parses texts, and the text form uses both.
 * The rest deals with dBASE records, row ids, and table files and their paths.
 */
#include "engine/extensions/routing/ExtractorSupport.h"

#include <cmath>
#include <cstdlib>

#include "engine/extensions/FileHelpers.h"
#include "engine/extensions/Messages.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/files.h"

namespace routingext {

CExtractProgress::CExtractProgress(dda::IDDAProgressDialog* dialog)
    : m_dialog(dialog), m_tracker(dynamic_cast<dda::IDDATrackCancel*>(dialog)) {
    // The bar is released in the destructor. No reference is taken on the dialog or on the
    // tracker, which is the same object seen through another interface, so the dialog must outlive
    // this object.
    if (m_dialog) m_bar = m_dialog->GetProgressBar();
}

CExtractProgress::~CExtractProgress() {
    if (m_bar) m_bar->Release();
}

void CExtractProgress::Begin(std::int64_t total) {
    m_step = total / 20;
    m_done = 0;
    if (!m_bar) return;
    m_bar->Reset();
    m_bar->SetRange(0, 20);
}

bool CExtractProgress::Next() {
    ++m_done;
    // A total of 100 gives a step of 5, so the bar moves at items 5, 10, 15 and so on. Totals
    // below 20 give a step of 0; testing for that first avoids a division by zero, and the bar
    // then stays still.
    if (m_bar && m_step > 0 && m_done % m_step == 0) m_bar->Step();
    return Continue();
}

bool CExtractProgress::Continue() const { return !m_tracker || m_tracker->Continue(); }

void CExtractProgress::SetText(int code) const {
    if (!m_dialog) return;
    CMyUnkPtr<ext::CGetCodeRtImpl> lookup;
    CreateCounted<ext::CGetCodeRtImpl>(lookup, dynamic_cast<dda::IDDAMessageMap*>(m_dialog));
    WCHAR text[256] = {};
    if (lookup->GetText(static_cast<std::uint32_t>(code), 255, text)) m_dialog->SetText(text);
}

namespace {

bool ParseNumber(const std::u16string& text, double* out) {
    std::string narrow;
    for (char16_t c : text) {
        if (c > 0x7F) return false;
        narrow += static_cast<char>(c);
    }
    while (!narrow.empty() && narrow.back() == ' ') narrow.pop_back();
    std::size_t first = narrow.find_first_not_of(' ');
    if (first == std::string::npos) return false;
    char* end = nullptr;
    const double v = std::strtod(narrow.c_str() + first, &end);
    // The whole text must be used up, apart from spaces at the ends: " 12 " is 12, but "12x" is
    // refused. Texts such as "inf" or "1e999" parse to infinity and are refused as well.
    if (*end != '\0' || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

}  // namespace

bool ValueAsDouble(const decore::gis_variant_t& value, double* out) {
    using decore::ValueKind;
    switch (value.Kind()) {
        case ValueKind::Int16: *out = value.GetInt16(); return true;
        case ValueKind::Int32: *out = value.GetInt32(); return true;
        case ValueKind::Int64: *out = static_cast<double>(value.GetInt64()); return true;
        case ValueKind::Float: *out = value.GetFloat(); return true;
        case ValueKind::Double: *out = value.GetDouble(); return true;
        case ValueKind::String: {
            const WCHAR* t = value.GetString().w_str();
            return ParseNumber(t ? t : u"", out);
        }
        default: return false;
    }
}

bool ValueAsInteger(const decore::gis_variant_t& value, std::int64_t* out) {
    using decore::ValueKind;
    // Integers are answered before the detour through double, which holds whole numbers exactly
    // only up to 2^53: 9007199254740993 would come back as 9007199254740992.
    switch (value.Kind()) {
        case ValueKind::Int16: *out = value.GetInt16(); return true;
        case ValueKind::Int32: *out = value.GetInt32(); return true;
        case ValueKind::Int64: *out = value.GetInt64(); return true;
        default: break;
    }
    double d = 0;
    // The bound lies just under 2^63, about 9.223e18, because casting a larger double to a 64-bit
    // integer is undefined.
    if (!ValueAsDouble(value, &d) || std::fabs(d) > 9.2e18) return false;
    *out = static_cast<std::int64_t>(d);
    return true;
}

std::u16string ValueAsText(const decore::gis_variant_t& value) {
    using decore::ValueKind;
    if (value.Kind() == ValueKind::String) {
        const WCHAR* t = value.GetString().w_str();
        return t ? t : u"";
    }
    std::int64_t i = 0;
    if (value.Kind() == ValueKind::Int16 || value.Kind() == ValueKind::Int32 || value.Kind() == ValueKind::Int64) {
        ValueAsInteger(value, &i);
        return ext::DecimalText(i);
    }
    double d = 0;
    if (!ValueAsDouble(value, &d)) return {};
    char buffer[64];
    // Fifteen significant digits hide binary rounding, so 0.1 prints as "0.1". Large values switch
    // to an exponent: 1e15 becomes "1e+15".
    std::snprintf(buffer, sizeof buffer, "%.15g", d);
    return std::u16string(buffer, buffer + std::char_traits<char>::length(buffer));
}

void AppendDbfRecord(CDbfTable& table, const std::vector<std::u16string>& texts) {
    CMyUnkPtr<CDbfRecord> record;
    table.NewRecord(record);
    for (std::size_t i = 0; i < texts.size(); ++i) record->SetFieldText(static_cast<int>(i), texts[i].c_str());
    record->WriteCurrentRecord();
}

long CountDbfRecords(const std::u16string& path) {
    try {
        CMyUnkPtr<CDbfTable> table;
        CreateCounted<CDbfTable>(table, true, 0);
        table->Open(path.c_str(), CDbfTable::kOpenRead);
        const long n = table->GetRecordCount();
        table->Close();
        return n;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    // Reached only through an exception, so callers can tell a failed open from an empty table,
    // which gives 0.
    return -1;
}

bool ExtractedObjectId(const std::vector<std::u16string>& ids, int row, std::u16string* id) {
    if (row < 0) return false;
    // Without ids there is no row count to check against, so every row from 0 up is accepted.
    if (ids.empty()) {
        *id = ext::DecimalText(row);
        return true;
    }
    if (static_cast<std::size_t>(row) >= ids.size()) return false;
    *id = ids[static_cast<std::size_t>(row)];
    return true;
}

bool DeleteTableFile(const std::u16string& path) {
    if (path.empty()) return false;
    if (!ext::FileExistsNoAccess(path)) return true;
    return DeleteFileW(path.c_str()) != FALSE;
}

std::u16string ServiceRelative(const std::u16string& service, const std::u16string& text) {
    // An empty text stays empty; joined, it would turn into the bare folder path and look like a
    // table name.
    if (text.empty() || text[0] == u'\\' || text[0] == u'/' || (text.size() > 1 && text[1] == u':')) return text;
    return ext::FolderPart(service) + text;
}

}  // namespace routingext
