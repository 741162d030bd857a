/*
 * Reads the one-way texts, maps them to codes, and saves and reloads the time-domain records.
 * ReadOneWaySettings supplies the texts that BuildOneWayValues enters into a name table. The
 * collector gathers records in street order; Write stores them behind a count, and Read accepts
 * only a file whose length agrees with that count.
 */
#include "engine/network/build/tables/OneWays.h"

#include "engine/core/io/Coding.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/network/build/driver/BuildLog.h"
#include "engine/network/build/driver/BuildParameters.h"
#include "engine/network/build/messages/BuildMessages.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"

namespace netbuild {

namespace {

using decore::LoadUInt32;
using decore::StoreUInt32;

constexpr std::size_t kRecordBytes = 16;

// Code 0 means there is no message for the key, so a missing Opened or Closed text raises the
// error without a log line.
std::u16string Format(const char16_t* key, bool report, std::int32_t code) {
    std::u16string text;
    if (GetBuildParamText(u"OneWayFormat", key, text)) return text;
    if (report && code != 0) CBuildLog::Message(u"%s", code, BuildCodeText(code).c_str());
    ThrowIMException(-16);
}

}  // namespace

bool ReadOneWaySettings(bool report, SNetworkParam& out) {
    if (GetBuildParamInt(u"Main", u"OneWays", 0) == 0) return false;
    out.fromTo = Format(u"FromTo", report, 28);
    out.toFrom = Format(u"ToFrom", report, 29);
    out.opened = Format(u"Opened", report, 0);
    out.closed = Format(u"Closed", report, 0);
    return true;
}

void BuildOneWayValues(const SNetworkParam& texts, CNameValueTable& out) {
    // Going in first gives this text priority: if FromTo has the same text as Opened, it is
    // skipped and the text means 3. Likewise, a ToFrom equal to FromTo keeps code 1.
    out.Add(texts.opened, 3);
    const std::pair<const std::u16string*, std::int32_t> rest[] = {
        {&texts.fromTo, 1}, {&texts.toFrom, 2}, {&texts.closed, 0}};
    for (const auto& [text, code] : rest) {
        std::int32_t known = 0;
        if (!out.Find(*text, &known)) out.Add(*text, code);
    }
}

void COneWayTimeDomainCollector::Add(std::uint32_t street, std::uint32_t first, std::uint32_t second,
                                     std::uint32_t value) {
    // An equal street number is accepted, because one street may have several time ranges.
    if (!m_records.empty() && street < m_records.back().street) ThrowIMException(-16);
    // Asks for room for 8192 more records whenever the vector is full, starting with the first
    // addition.
    if (m_records.size() == m_records.capacity()) m_records.reserve(m_records.size() + 8192);
    m_records.push_back({street, first, second, value});
}

void COneWayTimeDomainCollector::Write(const std::u16string& path) const {
    // The whole file is built in memory and written in one call; three records make 4 + 48 = 52
    // bytes.
    std::vector<BYTE> bytes(4 + kRecordBytes * m_records.size());
    StoreUInt32(bytes.data(), static_cast<std::uint32_t>(m_records.size()));
    BYTE* p = bytes.data() + 4;
    for (const SRecord& r : m_records) {
        StoreUInt32(p, r.street);
        StoreUInt32(p + 4, r.first);
        StoreUInt32(p + 8, r.second);
        StoreUInt32(p + 12, r.value);
        p += kRecordBytes;
    }
    CFile file(path.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::shareDenyNone | CFile::typeBinary);
    try {
        file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    } catch (CException*) {
        // Abort closes the file without raising an exception of its own, so the original one
        // reaches the caller.
        file.Abort();
        throw;
    }
    file.Close();
}

std::vector<COneWayTimeDomainCollector::SRecord> COneWayTimeDomainCollector::Read(const std::u16string& path) {
    CFile file(path.c_str(), CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary);
    const ULONGLONG length = file.GetLength();
    std::vector<BYTE> bytes(static_cast<std::size_t>(length));
    if (!bytes.empty() && file.Read(bytes.data(), static_cast<UINT>(bytes.size())) != bytes.size())
        AfxThrowArchiveException(CArchiveException::endOfFile);
    // An empty file skips the read above and is refused here, before the count is loaded.
    if (bytes.size() < 4) AfxThrowArchiveException(CArchiveException::endOfFile);
    const std::uint32_t n = LoadUInt32(bytes.data());
    // Checked before the records are allocated, so a count that disagrees with the length raises
    // the exception first. A count of 3 needs exactly 52 bytes; trailing bytes are refused too.
    if (bytes.size() != 4 + kRecordBytes * n) AfxThrowArchiveException(CArchiveException::badIndex);
    std::vector<SRecord> records(n);
    const BYTE* p = bytes.data() + 4;
    for (SRecord& r : records) {
        r = {LoadUInt32(p), LoadUInt32(p + 4), LoadUInt32(p + 8), LoadUInt32(p + 12)};
        p += kRecordBytes;
    }
    return records;
}

}  // namespace netbuild
