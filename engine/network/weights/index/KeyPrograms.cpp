/*
 * Builds the program that computes an index key from a table row, starting from the description
 * stored in a stream. The encoder GUID selects one of two ways: a formula encoder brings its own
 * formula text, whose field names are bound to the table, while the others name one field by GUID
 * and get a formula from KeyFormulaText. CreateKeyProgram hands both to a CKeyFieldWriter and
 * reports failure as false.
 */
#include "engine/network/weights/index/KeyPrograms.h"

#include <cstdio>
#include <string>

#include "engine/core/runtime/Exceptions.h"

namespace keyprograms {
const GUID kUintEncoder = {0xDCEBB60F, 0xF55B, 0x45E9, {0xBA, 0x63, 0x98, 0xC2, 0x6B, 0x57, 0xF9, 0x96}};
const GUID kStrSimpleEncoder = {0x12D3B9E4, 0xCCC7, 0x41A4, {0x95, 0x3B, 0xF2, 0xCD, 0xA6, 0xB8, 0x69, 0x6C}};
const GUID kStrSoundexEncoder = {0xA7543A9E, 0xE8FA, 0x43CF, {0x8B, 0x4A, 0x94, 0xA1, 0xFC, 0xDD, 0x55, 0x8F}};
const GUID kSlvEncoder = {0x24A13A9E, 0x9727, 0x473E, {0x85, 0x87, 0x53, 0x66, 0x11, 0x2A, 0xC2, 0x11}};
const GUID kSlEncoder = {0x54CA4661, 0x7043, 0x4C04, {0x96, 0xFD, 0xA9, 0x13, 0xDF, 0xB8, 0x70, 0x9E}};
const GUID kPostCodeEncoder = {0x18F27E41, 0x51EA, 0x4069, {0xAD, 0x96, 0xDB, 0x0E, 0x0D, 0xE3, 0x2F, 0x4E}};
const GUID kCharCodeEncoder = {0xC45D406F, 0x4DD8, 0x488E, {0xB4, 0x07, 0x51, 0x27, 0xB2, 0xD6, 0x65, 0xF5}};
const GUID kFormulaEncoder = {0x9B899476, 0xB7EE, 0x40A9, {0xA1, 0x5A, 0x07, 0x58, 0xBA, 0x27, 0xF9, 0x15}};
}  // namespace keyprograms

namespace {

using namespace keyprograms;

bool Same(const GUID& a, const GUID& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::equal(a.Data4, a.Data4 + 8, b.Data4);
}

// Widens byte by byte, which is right only for ASCII; the callers here pass formatted formula text
// of that kind.
CWideString Wide(const std::string& s) { return CWideString(std::u16string(s.begin(), s.end()).c_str()); }

// Field names of the table by name, without regard to case.
class CFieldsByName final : public expr::CKeyFieldListI {
public:
    // Keeps only a reference, so the field table must outlive this object.
    explicit CFieldsByName(const INetworkTableFields& fields) : m_fields(fields) {}
    bool GetFieldId(const WCHAR* name, LONG& id) override {
        // The id is the position in the table, and the first match wins when names differ only in
        // case.
        for (int i = 0; i < m_fields.GetFieldCount(); ++i)
            if (m_fields.GetFieldName(i).CompareNoCase(name) == 0) {
                id = i;
                return true;
            }
        return false;
    }

private:
    const INetworkTableFields& m_fields;
};

}  // namespace

CWideString KeyFormulaText(const GUID& e, std::uint32_t subtype, const std::uint64_t p[2]) {
    const unsigned long a = static_cast<unsigned long>(p[0]), b = static_cast<unsigned long>(p[1]);
    // Large enough for the longest text formatted here, even with two numbers of 20 digits.
    char text[100];
    if (Same(e, kUintEncoder)) return u"\"$Input\"";
    if (Same(e, kStrSimpleEncoder)) return u"StrToInt(\"$Input\")";
    // settled: C7, see design/routing.md: "SndxFix" with the CENSUS rule
    // sets, not the European ones.
    if (Same(e, kStrSoundexEncoder))
        return subtype == 1 || subtype == 3 ? u"SndxFix(\"$Input\", 'CENSUS-32')" : u"SndxFix(\"$Input\", 'CENSUS-16')";
    if (Same(e, kSlvEncoder)) {
        std::snprintf(text, sizeof text, "VarSL(%lu, \"$Input\")", a);
        return Wide(text);
    }
    if (Same(e, kSlEncoder)) {
        // Parameters 3 and 500 give FixSL(3, 500, "$Input").
        std::snprintf(text, sizeof text, "FixSL(%lu, %lu, \"$Input\")", a, b);
        return Wide(text);
    }
    if (Same(e, kPostCodeEncoder)) return u"PostalCode(\"$Input\")";
    if (Same(e, kCharCodeEncoder)) {
        std::snprintf(text, sizeof text, "CharCode(\"$Input\", %lu)", a);
        return Wide(text);
    }
    // An empty text stands for a GUID without a fixed formula, the formula encoder among them.
    return CWideString();
}

bool CreateKeyProgram(std::uint32_t subtype, IIndexTextReader& texts, const GUID& encoder, CBitStream& stream,
                      const INetworkTableFields& fields, CMyUnkPtr<expr::CKeyFieldWriter>& program) {
    const GUID* kinds[] = {&kUintEncoder, &kStrSimpleEncoder, &kStrSoundexEncoder, &kSlvEncoder,
                           &kSlEncoder,   &kPostCodeEncoder,  &kCharCodeEncoder,   &kFormulaEncoder};
    bool known = false;
    for (const GUID* k : kinds) known = known || Same(*k, encoder);
    // Tested before the stream is touched, so an unknown encoder leaves its position unchanged.
    if (!known) return false;
    return Guarded(
        [&] {
            CMyUnkPtr<expr::CKeyFieldWriter> writer;
            CreateCounted<expr::CKeyFieldWriter>(writer);
            if (Same(encoder, kFormulaEncoder)) {
                const std::uint64_t n = ReadVarUInt(stream, 7);
                // Dividing the bits left avoids the overflow that n * 136 could have with a huge
                // n. With 1359 bits left at most 9 entries pass.
                if (n > stream.GetBitsLeft() / 136) AfxThrowArchiveException(CArchiveException::badIndex);
                for (std::uint64_t i = 0; i < n; ++i) {
                    // The results are dropped, but both reads are needed to bring the stream to
                    // the formula text behind the entries.
                    texts.ReadText(stream);
                    GUID unused;
                    stream.ReadGuid(&unused);
                }
                const CWideString formula = texts.ReadText(stream);
                if (!writer->Write(formula.GetString(), false)) return false;
                // Every field the formula names must be a field of the table.
                CFieldsByName byName(fields);
                // Binding follows Write, as the names come from the formula just written.
                if (!writer->BindFieldNames(byName)) return false;
            } else {
                GUID field;
                stream.ReadGuid(&field);
                int index = -1;
                // The description stores a GUID, while the writer takes the field's position in
                // the table. A GUID the table does not have ends in false through the handler
                // below.
                if (!fields.FindFieldByGuid(field, &index)) AfxThrowNotSupportedException();
                std::uint64_t params[2] = {};
                // The reads must match the stored layout: one number for kSlvEncoder and
                // kCharCodeEncoder, two in this order for kSlEncoder, none for the rest. The
                // second argument also differs between them and must stay as it is.
                if (Same(encoder, kSlvEncoder)) params[0] = ReadVarUInt(stream, 15);
                if (Same(encoder, kSlEncoder)) {
                    params[0] = ReadVarUInt(stream, 7);
                    params[1] = ReadVarUInt(stream, 15);
                }
                if (Same(encoder, kCharCodeEncoder)) params[0] = ReadVarUInt(stream, 7);
                const CWideString text = KeyFormulaText(encoder, subtype, params);
                if (!writer->Write(text.GetString(), false)) return false;
                // Gives the writer the position of the field found above; the formula branch binds
                // by name instead.
                writer->SetParam(static_cast<ULONG>(index));
            }
            // Assigned only after every step succeeded, so a failure leaves the caller's program
            // as it was.
            program = std::move(writer);
            return true;
        },
        [](CException*) { return false; });
}
