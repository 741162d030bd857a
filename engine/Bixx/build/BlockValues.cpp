/*
 * Loads table blocks column by column and turns single rows of the decoded columns into variant
 * values. Describe ties a CBuildField to a logical field; LoadBlock then passes each block from
 * the driver through decoder and formatter into a CDecodedColumn. ExtractRecordValues takes an
 * array of such columns and builds the values of one row. Loading problems that are detected here
 * are thrown, whereas a value that is null or does not fit its slot comes out as a default
 * variant.
 */
#include "engine/Bixx/build/BlockValues.h"

#include <cstring>
#include <utility>

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/values/Guid.h"

namespace kvo2x0ixx {

namespace {
const char kSource[] = "Bixx/IxxBuilder";

[[noreturn]] void Raise(int line, const char* message) {
    decore::ThrowMessage(decore::SourcePosition(kSource, line), message);
}

template <class T>
T Load(const BYTE* p) {
    // Copied bytewise because a value may start at an address not aligned for T.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
}  // namespace

CBuildField::~CBuildField() { Release(); }

// The source's formatter and decoder are nulled, as both destructors would otherwise release the
// same objects.
CBuildField::CBuildField(CBuildField&& other) noexcept
    : m_index(other.m_index),
      m_key(std::move(other.m_key)),
      m_desc(std::move(other.m_desc)),
      m_spec(std::move(other.m_spec)),
      m_formatter(std::exchange(other.m_formatter, nullptr)),
      m_decoder(std::exchange(other.m_decoder, nullptr)),
      m_physical(other.m_physical),
      m_buffer(std::move(other.m_buffer)) {
    // The description holds a raw pointer into the spec buffer, so it is aimed again at the vector
    // this object now owns.
    m_desc.specInfo = m_spec.data();
}

// Nulling the pointers makes repeated calls harmless and tells LoadBlock to build new ones.
void CBuildField::Release() {
    if (m_formatter != nullptr) m_formatter->Release();
    if (m_decoder != nullptr) m_decoder->Release();
    m_formatter = nullptr;
    m_decoder = nullptr;
}

void CBuildField::Describe(kvodb_utils::CTableDriver& driver, int index) {
    // Drops the formatter and decoder of the previous field; LoadBlock would otherwise go on using
    // them for the new one.
    Release();
    m_index = index;
    // The extra zero byte keeps the buffer non-empty even when the driver reports size 0.
    m_spec.assign(static_cast<std::size_t>(driver.GetLogicalFieldSpecInfoSize(index)) + 1, 0);
    m_desc = kvodb_utils::CLogicalFieldDescription{};
    m_desc.specInfo = m_spec.data();
    m_desc.specInfoCapacity = static_cast<int>(m_spec.size());
    driver.GetLogicalField(index, &m_desc);
    m_key.id = m_desc.id;
    m_key.name = m_desc.name;
    m_key.kind = driver.GetLogicalFieldType(index);
}

void CBuildField::LoadBlock(kvodb_utils::CTableDriver& driver, const kvodb_utils::CIndexParamSet& info, int block,
                            int rows, CDecodedColumn* column) {
    *column = CDecodedColumn{};
    // Done on the first block after Describe and kept for later ones. The order is fixed: the
    // formatter names the physical field, whose compression kind selects the decoder.
    if (m_formatter == nullptr) {
        m_formatter = kvodb_utils::CreateCdfFormatter(static_cast<int>(info.version), &m_desc,
                                                      static_cast<int>(info.codePage), nullptr);
        if (m_formatter == nullptr) Raise(__LINE__, "Unknown formatter GUID");
        m_physical = driver.FindPhysicalField(*m_formatter->GetPhysicalField());
        if (m_physical < 0) Raise(__LINE__, "Unknown physical field GUID");
        kvodb_utils::CPhysicalFieldDescriptor physical;
        driver.GetPhysicalField(m_physical, &physical);
        m_decoder = kvodb_utils::CreateDecompressor(&physical.compressionKind, info.version >= 0x900);
        if (m_decoder == nullptr) Raise(__LINE__, "Unknown decompressor GUID");
    }
    const std::int64_t size = driver.GetMiniBlockSize(m_physical, block);
    if (size < 0) Raise(__LINE__, "Failed to get MiniBlock size from DB driver");
    if (size == 0) Raise(__LINE__, "Cannot read empty MiniBlock");
    // Leaves room for the 20 spare bytes: the largest size allowed, 2147483627, plus 20 is exactly
    // the int32 maximum.
    if (size > 0x7FFFFFFF - 20) Raise(__LINE__, "Failed to get MiniBlock size from DB driver");
    const std::int32_t bytes = static_cast<std::int32_t>(size);
    BYTE* data = static_cast<BYTE*>(m_buffer.Reserve(bytes + 20));
    kvodb_utils::CMiniBlockBuffer request{bytes + 20, data};
    driver.ReadMiniBlock(m_physical, block, &request);
    CDecodedColumn decoded;
    decoded.rowCount = rows;
    // The decoder is given the block's real size, without the spare bytes.
    m_decoder->SetSourceAndDecode(data, bytes, &decoded);
    if (!m_formatter->Format(&decoded, column)) Raise(__LINE__, "Formatting failed");
}

// Appends to out without clearing it. A position outside the first column adds nothing; otherwise
// exactly count values are added, in column order.
void ExtractRecordValues(const CDecodedColumn* columns, int position, int count,
                         std::vector<decore::gis_variant_t>* out) {
    if (columns == nullptr || count <= 0 || position < 0 || position >= columns[0].rowCount) return;
    for (int c = 0; c < count; ++c) {
        const CDecodedColumn& col = columns[c];
        decore::gis_variant_t value;
        // Negative counts become 0 first, since the cast would turn them into huge sizes and
        // defeat the range checks.
        const std::size_t rows = static_cast<std::size_t>(col.rowCount < 0 ? 0 : col.rowCount);
        const std::size_t stride = static_cast<std::size_t>(col.stride < 0 ? 0 : col.stride);
        const std::size_t have = col.values.GetSize();
        const BYTE* data = col.values.GetData();
        const std::size_t p = static_cast<std::size_t>(position);
        const std::size_t at = p * stride;
        bool isNull = (col.flags & kvodb_utils::kBlockAllNull) != 0 || data == nullptr || p >= rows;
        if (!isNull && (col.flags & kvodb_utils::kBlockHasNulls) != 0) {
            // One flag byte per row follows all the values. With 100 rows of stride 4, row 7 has
            // its value at 28 and its flag at 407. A flag beyond the buffer counts as null.
            const std::size_t flag = rows * stride + p;
            isNull = flag >= have || data[flag] != 0;
        }
        // The bytes a value of the type needs must lie in its slot and the block.
        auto fits = [&](std::size_t width) { return width <= stride && at + width <= have; };
        if (!isNull) {
            // A kind not listed, or a value too wide for its slot, leaves the default variant in
            // place.
            switch (col.valueKind) {
                case 1:
                    if (fits(2)) value = decore::gis_variant_t::FromInt16(Load<std::int16_t>(data + at));
                    break;
                case 2: case 4: case 15:
                    if (fits(4)) value = decore::gis_variant_t::FromInt32(Load<std::int32_t>(data + at));
                    break;
                case 3:
                    if (fits(8)) value = decore::gis_variant_t::FromInt64(Load<std::int64_t>(data + at));
                    break;
                case 5:
                    if (fits(4)) value = decore::gis_variant_t::FromFloat(Load<float>(data + at));
                    break;
                case 6:
                    if (fits(8)) value = decore::gis_variant_t::FromDouble(Load<double>(data + at));
                    break;
                case 7:
                    if (stride >= 2 && at + stride <= have) {
                        std::u16string text;
                        // A slot holds little-endian UTF-16 padded to the stride. Text ends at the
                        // first zero unit or fills the slot: 41 00 42 00 00 00 gives "AB". An odd
                        // last byte is ignored.
                        for (std::size_t i = 0; i + 1 < stride; i += 2) {
                            const char16_t ch = static_cast<char16_t>(data[at + i] | (data[at + i + 1] << 8));
                            if (ch == 0) break;
                            text += ch;
                        }
                        value = decore::gis_variant_t::FromString(decore::str_t(text.c_str()));
                    }
                    break;
                case 9:
                    if (fits(8)) value = decore::gis_variant_t::FromDateTime(Load<std::int64_t>(data + at));
                    break;
                case 10: case 17:
                    if (fits(16)) value = decore::gis_variant_t::FromGuid(ReadGuidLE(data + at));
                    break;
                default: break;
            }
        }
        // Nulls are pushed too, so that a value's place in the row still matches its column.
        out->push_back(value);
    }
}

}  // namespace kvo2x0ixx
