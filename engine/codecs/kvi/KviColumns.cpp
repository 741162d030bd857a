/*
 * Holds one block of values per field and codes it when the block ends. BeginBlock sizes the row
 * storage, SetValue checks and stores one row, and EndBlock passes the rows to a coder made for
 * that block, whose bits CodeBlock turns into bytes. The greatest widths seen are kept across
 * blocks, because MakeDescriptor, and Parameter for texts, report them for the whole table. A null
 * travels as a reserved value of the coder, so a value that would read back as null has to be
 * refused.
 */
#include "engine/codecs/kvi/KviColumns.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/codecs/columns/FixColumn.h"
#include "engine/codecs/columns/NumberColumn.h"
#include "engine/codecs/columns/WordColumn.h"
#include "engine/codecs/kvi/KviShapeColumn.h"
#include "engine/codecs/text/CodePageText.h"
#include "engine/core/text/CodePageConverter.h"

namespace kvcodec {

std::string CKviColumn::NameUtf8() const {
    // Three bytes per UTF-16 unit always suffice: a single unit needs at most 3 and a surrogate
    // pair, two units, needs 4. The extra byte is for the terminator, at which the string is cut
    // afterwards.
    std::string out(m_desc.name.size() * 3 + 1, '\0');
    WideToUtf8(out.data(), static_cast<int32_t>(out.size()), m_desc.name.c_str());
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

namespace {

// Texts are converted to the table's encoding as they arrive, so that a text the encoding cannot
// take is reported with its row and not at the end of the block.
class CKviTextColumn : public CKviColumn {
public:
    CKviTextColumn(const SKviFieldDesc& desc, std::uint32_t encoding) : CKviColumn(desc), m_encoding(encoding) {}
    // A row that gets no value is coded as an empty text, not as a null. m_longest is kept, as it
    // covers the whole table.
    void BeginBlock(int rows) override {
        m_texts.assign(static_cast<std::size_t>(rows), std::string());
        m_nulls = false;
    }
    bool SetValue(int row, const KviValue& value, std::string& text) override {
        if (std::holds_alternative<std::monostate>(value)) {
            m_texts[static_cast<std::size_t>(row)] = NullText();
            m_nulls = true;
            return true;
        }
        const auto* t = std::get_if<std::u16string>(&value);
        if (!t) {
            text = "not a text";
            return false;
        }
        // Low surrogates are not counted, so a surrogate pair is one character: "A" followed by a
        // pair has 3 units but counts 2.
        std::size_t chars = 0;
        for (std::size_t i = 0; i < t->size(); ++i)
            if (!((*t)[i] >= 0xDC00 && (*t)[i] < 0xE000)) ++chars;
        // A width of 0 sets no limit.
        if (m_desc.width > 0 && chars > m_desc.width) {
            char b[96];
            std::snprintf(b, sizeof b, "a text of %zu characters is longer than the width %u", chars, m_desc.width);
            text = b;
            return false;
        }
        try {
            m_texts[static_cast<std::size_t>(row)] = ConvertFromWide(*t, m_encoding);
        } catch (const WKVO::KvoException& e) {
            text = e.what();
            return false;
        }
        // Compared after the conversion, since the null text is made of bytes in the same
        // encoding. The test applies even if the block has no null so far, as one may still
        // follow.
        if (m_texts[static_cast<std::size_t>(row)] == NullText()) {
            text = "the text U+0001 is the column's null value";
            return false;
        }
        m_longest = std::max<std::uint32_t>(m_longest, static_cast<std::uint32_t>(chars));
        return true;
    }
    bool EndBlock(std::vector<BYTE>& bytes, std::string& text) override {
        std::vector<SWordValue> values;
        values.reserve(m_texts.size());
        // The coder gets pointers into m_texts, not copies, so the texts must not change before
        // CodeBlock has run.
        for (const std::string& s : m_texts)
            values.push_back({reinterpret_cast<const BYTE*>(s.data()), static_cast<std::int32_t>(s.size())});
        CWordColumn coder(kCodecVersion);
        coder.Params().charSize = static_cast<std::uint32_t>(UnitSizeOfWord(m_encoding));
        coder.Params().nullValue = NullText();
        // Set per block: a block without nulls is coded without a null value.
        coder.Params().hasNullValue = m_nulls ? 1 : 0;
        if (!coder.Check(values.data(), values.size())) {
            text = coder.Message();
            return false;
        }
        coder.Prepare(values.data(), values.size());
        bytes = CodeBlock(coder);
        return true;
    }
    const GUID& Kind() const override { return CWordColumn::KindId(); }
    std::uint32_t Parameter() const override {
        // In bytes, and final only after the last block because m_longest can still grow. With
        // two-byte units, width 10 and a longest text of 7 characters it is 2 * 10 = 20; the lower
        // bound of 1 covers a field without width whose texts are all empty.
        return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(UnitSizeOfWord(m_encoding)) * std::max(m_desc.width, m_longest));
    }
    std::unique_ptr<CValueDescriptor> MakeDescriptor(std::uint32_t version, std::uint32_t encoding) override {
        auto d = std::make_unique<CValueDescriptor>(version, EValueType::String);
        d->flags |= kDescCodePage | kDescCharSize;
        d->physicalId = physicalId;
        d->codePage = encoding;
        d->charSize = static_cast<std::uint32_t>(UnitSizeOfWord(encoding));
        d->width = std::max(m_desc.width, m_longest);
        return d;
    }

private:
    // A null is the one-character text 1 in the field's encoding (one unit,
    // low byte first as the reader compares it).
    std::string NullText() const {
        // With two-byte units the text is the bytes 01 00. The size is at least 1, so that t[0]
        // exists.
        std::string t(std::max<std::size_t>(1, static_cast<std::size_t>(UnitSizeOfWord(m_encoding))), '\0');
        t[0] = '\1';
        return t;
    }

    std::uint32_t m_encoding;
    bool m_nulls = false;
    std::vector<std::string> m_texts;
    std::uint32_t m_longest = 0;
};

// Takes 32-bit integers, and doubles that hold one exactly: 2.0 is stored as 2, while 2.5 is
// refused.
class CKviIntegerColumn : public CKviColumn {
public:
    using CKviColumn::CKviColumn;
    void BeginBlock(int rows) override {
        m_values.assign(static_cast<std::size_t>(rows), 0);
        m_nulls = false;
    }
    bool SetValue(int row, const KviValue& value, std::string& text) override {
        std::int64_t v = 0;
        if (std::holds_alternative<std::monostate>(value)) {
            m_values[static_cast<std::size_t>(row)] = kNull;
            m_nulls = true;
            return true;
        }
        if (const auto* i = std::get_if<std::int32_t>(&value)) {
            v = *i;
        } else if (const auto* d = std::get_if<double>(&value)) {
            // The range is tested before the cast, because casting a double that does not fit is
            // undefined. The negated form also refuses NaN, for which both comparisons are false.
            if (!(*d >= -2147483648.0 && *d <= 2147483647.0) || std::trunc(*d) != *d) {
                text = "the value " + std::to_string(*d) + " is no 32-bit integer";
                return false;
            }
            v = static_cast<std::int64_t>(*d);
        } else {
            text = "not a number";
            return false;
        }
        // Refused even in a block without nulls, so the outcome does not depend on the other rows.
        if (v == kNull) {
            text = "the value " + std::to_string(v) + " is the column's null value";
            return false;
        }
        m_values[static_cast<std::size_t>(row)] = static_cast<std::int32_t>(v);
        m_widest = std::max(m_widest, DecimalWidth(v));
        return true;
    }
    bool EndBlock(std::vector<BYTE>& bytes, std::string&) override {
        // The shorter of the difference and the base form.
        std::vector<BYTE> best;
        for (int form = 0; form < 2; ++form) {
            // Each form works on its own copy, so whatever Prepare does to the array reaches
            // neither the other form nor m_values.
            std::vector<std::int32_t> work = m_values;
            CNumberColumn coder(kCodecVersion);
            coder.Params().useBase = static_cast<std::uint8_t>(form);
            coder.Params().hasNullValue = m_nulls ? 1 : 0;
            coder.Params().nullValue = kNull;
            coder.Prepare(work.data(), work.size());
            std::vector<BYTE> b = CodeBlock(coder);
            // Form 0 is taken first and form 1 replaces it only when strictly shorter, so equal
            // sizes keep form 0.
            if (form == 0 || b.size() < best.size()) best = std::move(b);
        }
        bytes = std::move(best);
        return true;
    }
    const GUID& Kind() const override { return CNumberColumn::KindId(); }
    std::uint32_t Parameter() const override { return 4; }
    std::unique_ptr<CValueDescriptor> MakeDescriptor(std::uint32_t version, std::uint32_t) override {
        auto d = std::make_unique<CValueDescriptor>(version, EValueType::Int32);
        d->physicalId = physicalId;
        d->width = std::max(m_desc.width, m_widest);
        return d;
    }

private:
    // Null rows hold the coder's null value, which no value may take.
    static constexpr std::int32_t kNull = SNumberParams{}.nullValue;

    std::vector<std::int32_t> m_values;
    bool m_nulls = false;
    std::uint32_t m_widest = 1;
};

// Nulls are kept as flags beside the values, because the number that stands for a null is chosen
// only at the block's end, when all its values are known.
class CKviNumberColumn : public CKviColumn {
public:
    using CKviColumn::CKviColumn;
    // A row that gets no value is coded as 0.0, not as a null.
    void BeginBlock(int rows) override {
        m_values.assign(static_cast<std::size_t>(rows), 0.0);
        m_nulls.assign(static_cast<std::size_t>(rows), 0);
    }
    bool SetValue(int row, const KviValue& value, std::string& text) override {
        double v = 0;
        if (std::holds_alternative<std::monostate>(value)) {
            // The number stored for the row is left as it was; the flag alone makes it a null.
            m_nulls[static_cast<std::size_t>(row)] = 1;
            return true;
        }
        if (const auto* d = std::get_if<double>(&value))
            v = *d;
        else if (const auto* i = std::get_if<std::int32_t>(&value))
            v = *i;
        else {
            text = "not a number";
            return false;
        }
        if (!std::isfinite(v)) {
            text = "the value is not finite";
            return false;
        }
        m_values[static_cast<std::size_t>(row)] = v;
        // Clears the flag of an earlier null, so the last call for a row decides.
        m_nulls[static_cast<std::size_t>(row)] = 0;
        return true;
    }
    bool EndBlock(std::vector<BYTE>& bytes, std::string& text) override {
        // Nulls as the coder's null value; a form the table reader gives
        // every value back from goes first.
        CFixColumn coder(kCodecVersion);
        bool exact = false;
        if (!CFixColumn::ChooseParams(m_values, m_nulls, m_desc.parameter, coder.Params(), exact)) {
            text = "the values and nulls cannot be told apart at " + std::to_string(m_desc.parameter) + " decimals";
            return false;
        }
        if (!coder.Check(m_values.data(), m_values.size())) {
            text = coder.Message();
            return false;
        }
        // Prepare comes after ChooseParams has set the parameters and Check has accepted the
        // values; the width is taken from the coder once it is prepared.
        coder.Prepare(m_values.data(), m_values.size());
        m_widest = std::max(m_widest, coder.Info().width);
        bytes = CodeBlock(coder);
        return true;
    }
    // The scale never falls: from 2, a call with 4 gives 4 and a call with 1 changes nothing.
    // EndBlock reads it, so blocks already coded keep their bytes, while the descriptor reports
    // the final scale.
    bool RaiseScale(std::int32_t scale) override {
        m_desc.parameter = std::max(m_desc.parameter, scale);
        return true;
    }
    const GUID& Kind() const override { return CFixColumn::KindId(); }
    std::uint32_t Parameter() const override { return 8; }
    std::unique_ptr<CValueDescriptor> MakeDescriptor(std::uint32_t version, std::uint32_t) override {
        auto d = std::make_unique<CValueDescriptor>(version, EValueType::Double);
        d->physicalId = physicalId;
        d->width = std::max(m_desc.width, m_widest);
        d->decimals = m_desc.parameter;
        return d;
    }

private:
    std::vector<double> m_values;
    std::vector<std::uint8_t> m_nulls;
    std::uint32_t m_widest = 1;
};

}  // namespace

// Types 1, 2 and 7 are lines, 2 reduced to its end points and 7 using the separated coder; 8 is
// points. Types 4 and 6 share the integer column. An unknown type gives null, which RegisterItem
// reports as an error.
std::unique_ptr<CKviColumn> CreateKviColumn(const SKviFieldDesc& desc, std::uint32_t encoding) {
    switch (desc.type) {
    case 1: return std::make_unique<CKviShapeColumn>(desc, 3, false);
    case 2: return std::make_unique<CKviShapeColumn>(desc, 3, false, true);
    case 7: return std::make_unique<CKviShapeColumn>(desc, 3, true);
    case 8: return std::make_unique<CKviShapeColumn>(desc, 1, false);
    case 3: return std::make_unique<CKviTextColumn>(desc, encoding);
    case 4:
    case 6: return std::make_unique<CKviIntegerColumn>(desc);
    case 5: return std::make_unique<CKviNumberColumn>(desc);
    default: return nullptr;
    }
}

}  // namespace kvcodec
