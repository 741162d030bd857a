/*
 * Turns a record into index keys by running a formula program over its field values. Setup
 * compiles the builder text once; Encode then lends the record to the compiler, runs the program
 * and hands out one key per call, with the result list held by the compiler and m_cursor carrying
 * the position between calls. Convert rounds a single cell and cuts it to the key width. Write
 * stores the fields the program reads and the query text, while Read restores just the query text,
 * so the builder program has to come from Setup.
 */
#include "engine/Bixx/encoders/FormulaEncoder.h"

#include <cmath>
#include <cstdlib>

#include "engine/Bixx/values/ParameterDocument.h"
#include "engine/Bixx/vexlan/VxlText.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/i18n/CodePages.h"

namespace kvo2x0ixx {

// An index outside the record still returns true and leaves *out as the caller passed it.
bool CVectorSlice::GetValue(int index, decore::gis_variant_t* out) {
    if (index >= 0 && index < static_cast<int>(m_values.size())) *out = m_values[static_cast<std::size_t>(index)];
    return true;
}

FormulaEncoder::FormulaEncoder() : IEncoder(kFormulaEncoderId), m_compiler(std::make_unique<CIxxCompiler>()) {}

bool FormulaEncoder::Setup(std::uint32_t flags, const decore::str_t& parameters,
                           const std::vector<FieldDescription>& fields) {
    ParameterElement element;
    if (parameters.empty() || !ParseParameterElement(parameters.w_str(), &element)) return false;
    std::u16string value;
    element.Attribute(u"builderlang", &value);  // looked up, not used
    // Without this attribute the builder text of an earlier Setup stays in force, whereas the
    // query and identifier texts are emptied first.
    if (element.Attribute(u"buildertext", &value)) m_builder = value;
    m_query.clear();
    m_identifier.clear();
    element.Attribute(u"querytext", &m_query);
    element.Attribute(u"iditext", &m_identifier);
    m_compiler->SetFields(fields, m_codePage);
    // A compilation error is reported by every Encode.
    m_compileError = m_compiler->Compile(m_builder.c_str()) != 0;
    m_cursor = 0;
    return IEncoder::SetFlags(flags);
}

std::u16string FormulaEncoder::RuntimeError() {
    const std::u16string& text = m_builder;
    // Clamping the position to the text keeps both substr calls in range. With 40 characters and p
    // = 20 the excerpt is characters 4 to 19, the mark, then 20 to 35.
    const std::size_t p = std::min<std::size_t>(static_cast<std::size_t>(std::max(0, m_compiler->ErrorPosition())), text.size());
    const std::size_t from = p > 16 ? p - 16 : 0;
    // When the text ends sooner than 16 characters on, up to its
    // next-to-last character.
    std::size_t to = p + 16;
    if (to > text.size()) to = text.empty() ? 0 : text.size() - 1;
    std::u16string error;
    m_compiler->GetErrorText(&error);
    return u"Internal VM runtime error: near [\"" + text.substr(from, p - from) + u"<!!!>" +
           (to > p ? text.substr(p, to - p) : std::u16string()) + u"\"] " + error;
}

int FormulaEncoder::Convert(const TTResult& cell, std::uint64_t* key) {
    auto rounded = [](double x) {
        // Halves round upwards: 2.5 gives 3 and -2.5 gives -2. The limits are tested before the
        // cast because converting an out-of-range double to an integer is undefined; infinities
        // end at the limits too.
        const double r = std::floor(x + 0.5);
        if (r >= 9223372036854775807.0) return INT64_MAX;
        if (r <= -9223372036854775808.0) return INT64_MIN;
        return static_cast<std::int64_t>(r);
    };
    std::int64_t v = 0;
    switch (cell.GetType()) {
        case TTResult::kNull: return kNoKey;
        case TTResult::kBool: {
            TTResult copy;
            copy.Assign(cell);
            copy.ToInteger();  // the 32-bit value widened with its sign
            v = copy.Int();
            break;
        }
        case TTResult::kInt: v = cell.Int(); break;
        case TTResult::kReal:
        case TTResult::kString: {
            // atof takes the leading number, so "12abc" counts as 12 and a text without a number
            // as 0. A text such as "nan" is why the NaN test covers both kinds.
            const double x = cell.GetType() == TTResult::kReal ? cell.Real() : std::atof(vxl::Narrow(cell.String()).c_str());
            if (std::isnan(x)) return kNotANumber;
            v = rounded(x);
            break;
        }
        default: return kNotKeyable;
    }
    *key = static_cast<std::uint64_t>(v) & m_mask;
    return kKey;
}

// Delivers a list over several calls. For the result [5, null, 7] the first call runs the program
// and returns key 5 with kKeyAndMore; the second skips the null and returns key 7 with kKey. A
// list ending in nulls, such as [5, null], closes with kNoKey instead, so kKeyAndMore does not
// promise another key.
int FormulaEncoder::Encode(const decore::gis_variant_t* values, int count, std::uint64_t* key, decore::str_t* error) {
    if (!m_ready) return Done(kNotReady);
    if (values == nullptr || count <= 0) return Done(kReadFailed);
    auto fail = [&](int outcome, const std::u16string& text) {
        if (error != nullptr) *error = text.c_str();
        return Done(outcome);
    };
    CVectorSlice slice(values, count);
    // The compiler holds a pointer to the local slice, so it must be detached on every way out,
    // exceptions included. Being declared after the slice, this guard is destroyed before it.
    struct Detach {
        CIxxCompiler& c;
        ~Detach() { c.SetRecord(nullptr); }
    } detach{*m_compiler};
    m_compiler->SetRecord(&slice);
    try {
        if (m_compileError) {
            std::u16string text;
            m_compiler->GetErrorText(&text);
            return fail(kNotKeyable, u"Internal VM compile-time error: " + text);
        }
        TTResult& result = m_compiler->Result();
        // While elements are left from the previous call the program is not run again, and the
        // values passed in this call do not affect the key.
        const bool more = m_last == kKeyAndMore && result.GetType() == TTResult::kArray && m_cursor < result.Count();
        if (!more) {
            result.Clear();
            const int status = m_compiler->Run();
            m_cursor = 0;
            // An unknown field is reported through m_message and kProgramStop, with *error left
            // alone; other run errors go to *error.
            if (status == kVxlUnknownField) {
                m_message = std::u16string(VxlErrorText(kVxlUnknownField)) + u" \"" + m_compiler->MissingField() + u"\"";
                return Done(kProgramStop);
            }
            if (status != 0) return fail(kNotKeyable, RuntimeError());
            m_message.clear();
        }
        auto converted = [&](const TTResult& cell) {
            const int r = Convert(cell, key);
            if (r == kNotANumber) return fail(kNotKeyable, u"Results encoding error, not a number");
            if (r != kNotKeyable) return r;
            std::u16string text;
            m_compiler->GetErrorText(&text);
            return fail(kNotKeyable, u"Results encoding error, unknown type:" + text);
        };
        if (result.GetType() != TTResult::kArray) return Done(converted(result));
        const std::int64_t n = result.Count();
        if (n == 0) {
            result.Clear();
            return Done(kNoKey);
        }
        if (m_cursor >= n) return Done(kReadFailed);
        // A null element gives no key; the elements after it still do.
        while (m_cursor < n && result.Element(m_cursor)->GetType() == TTResult::kNull) ++m_cursor;
        if (m_cursor >= n) {
            result.Clear();
            return Done(kNoKey);
        }
        const int r = converted(*result.Element(m_cursor++));
        // A failed conversion has already passed through Done inside fail. Null cannot arrive
        // here, since the loop above skipped it.
        if (r != kKey) return r;
        if (m_cursor < n) return Done(kKeyAndMore);
        result.Clear();
        return Done(kKey);
    } catch (const decore::Exception& e) {
        if (error != nullptr) *error = e.Message();
    } catch (...) {
        if (error != nullptr) *error = "Failed to get a string value";
    }
    return Done(kReadFailed);
}

namespace {

// Empty text, or a conversion that reports no bytes, yields an empty vector, which Write stores as
// length 0.
std::vector<std::uint8_t> InCodePage(const std::u16string& text, std::uint32_t codePage) {
    std::vector<std::uint8_t> bytes(4 * text.size() + 8, 0);
    const int n = text.empty() ? 0
                               : kvodb_utils::CodePageFromWide(text.c_str(), codePage, bytes.data(),
                                                               static_cast<int>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return bytes;
}

std::u16string FromCodePage(const std::vector<std::uint8_t>& bytes, std::uint32_t codePage, std::size_t maxChars) {
    if (bytes.empty()) return {};
    std::vector<WCHAR> wide(maxChars + 1, 0);
    kvodb_utils::CodePageToWide(bytes.data(), codePage, wide.data(), static_cast<int>(bytes.size()),
                                static_cast<int>(wide.size()));
    return std::u16string(wide.data());
}

// The length is compared with the bytes remaining before the buffer is allocated, so a damaged
// file cannot request a huge one. The exception is a plain character pointer, not a
// decore::Exception.
std::vector<std::uint8_t> ReadCounted(kvodb_utils::CPortableFileReader* in) {
    const std::uint64_t n = in->readVluint7();
    if (n > in->Remaining() || n > 0x7FFFFFFF) throw "readVluint7: corrupted value";
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
    if (n > 0) in->readBytes(bytes.data(), static_cast<std::uint32_t>(n));
    return bytes;
}

}  // namespace

void FormulaEncoder::Write(CIxxOutput* out) {
    // The names are converted once and kept, because the total length is written ahead of them and
    // must match the bytes that follow. One field with a 4-byte name and a 10-byte query give 1 +
    // (1 + 4 + 16) + (1 + 10) = 33.
    std::vector<std::pair<std::vector<std::uint8_t>, GUID>> used;
    for (const CIxxCompiler::Field& f : m_compiler->Fields())
        if (f.used) used.emplace_back(InCodePage(f.name, m_codePage), f.id);
    const std::vector<std::uint8_t> query = InCodePage(m_query, m_codePage);
    std::uint64_t length = static_cast<std::uint64_t>(Groups7(used.size()));
    for (const auto& u : used) length += static_cast<std::uint64_t>(Groups7(u.first.size())) + u.first.size() + 16;
    length += static_cast<std::uint64_t>(Groups7(query.size())) + query.size();
    out->Guid(m_classId);
    out->Vluint7(length);
    out->Vluint7(used.size());
    for (const auto& u : used) {
        out->Vluint7(u.first.size());
        out->Bytes(u.first.data(), u.first.size());
        out->Guid(u.second);
    }
    out->Vluint7(query.size());
    out->Bytes(query.data(), query.size());
}

// Starts after the class GUID, which Write puts first. The code page must already be the one used
// for writing.
void FormulaEncoder::Read(kvodb_utils::CPortableFileReader* in) {
    in->readVluint7();
    const std::uint64_t fields = in->readVluint7();
    // A field takes at least 17 bytes, one for the name length and 16 for the GUID, which bounds a
    // believable count.
    if (fields > in->Remaining() / 17) throw "readVluint7: corrupted value";
    for (std::uint64_t i = 0; i < fields; ++i) {
        FromCodePage(ReadCounted(in), m_codePage, 256);  // names are not kept
        GUID id;
        in->readGuid(&id);
    }
    m_query = FromCodePage(ReadCounted(in), m_codePage, kMaxQueryChars);
}

}  // namespace kvo2x0ixx
