// The text kinds on real texts: the dBASE text columns of Berlin and Ontario
// coded block by block by the Kvo column compressors (second table version),
// decoded through the factory by the kind's GUID and compared, row by row
// and nulls included, with the texts offered and with the Kvo reader's
// decoding of the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Decompressor/ValueDecoders.h"
#include "engine/network/weights/coding/CoderFactory.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "tests/engine/Compressor/CodingTestUtil.h"
#include "tests/engine/network/model/coders/CoderBits.h"

namespace {

using codingtest::ArrayAccessor;
using codingtest::KindGuid;
using kvodb_utils::CdfKind;
using kvodb_utils::CDecodedBytesRecord;

std::vector<BYTE> Compressed(CdfKind kind, const std::vector<std::u16string>& texts, const std::vector<std::uint8_t>& nulls) {
    codingtest::Ref<kvodb_utils::ICdfCompressor> comp(kvodb_utils::CreateCdfCompressor(KindGuid(kind), nullptr));
    EXPECT_TRUE(comp);
    if (!comp) return {};
    codingtest::Ref<kvodb_utils::CdfBufStream> s(kvodb_utils::CdfBufStream::Create(false));
    std::vector<decore::str_t> strs;
    for (const auto& t : texts) strs.emplace_back(t.c_str());
    codingtest::Ref<ArrayAccessor<decore::str_t>> a(new ArrayAccessor<decore::str_t>(strs, &nulls));
    comp->Compress(a.get(), false, s.get());
    return std::vector<BYTE>(s->GetData(), s->GetData() + s->GetLength());
}

// Texts as the decoders deliver them: UTF-16 units, little-endian.
std::string Utf16Bytes(const std::u16string& t) {
    std::string out;
    for (char16_t c : t) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

struct Source {
    const char* path;  // without extension, under tests/data
};

// The Kvo reader's row r: its bytes without the closing zero atom (when
// ours are a prefix followed by zeros); false for a null.
bool LandedText(const kvodb_utils::CDecodedBlock& landed, std::size_t r, std::size_t ours, std::string* text) {
    CDecodedBytesRecord rec;
    std::memcpy(&rec, landed.values.GetData() + r * sizeof rec, sizeof rec);
    if (rec.length == 0) return false;
    text->assign(reinterpret_cast<const char*>(rec.data), static_cast<std::size_t>(rec.length));
    if (ours <= text->size() && text->find_first_not_of('\0', ours) == std::string::npos) text->resize(ours);
    return true;
}

TEST(RealTextKinds, TextColumnsReadBackTheTextsAndTheKvoReadersNulls) {
    const Source sources[] = {{"streets/berlin_adlershof/streets"}, {"streets/berlin_adlershof/edges"},
                              {"streets/ontario_roads/roads"}};
    const CdfKind kinds[] = {CdfKind::Symbol,   CdfKind::Word,        CdfKind::RleWord,
                             CdfKind::RleSymbol, CdfKind::FreqWord, CdfKind::RleFreqWord};
    long long compared = 0, nonAscii = 0, repeated = 0, nullRows = 0;
    for (const Source& src : sources) {
        const auto table = shptable::Load(std::string(QUILLON_TEST_DATA_DIR) + "/" + src.path, 0x200);
        for (const shptable::Column& c : table.columns) {
            if (c.form != shptable::ValueForm::Text) continue;
            for (CdfKind kind : kinds) {
                // Blocks of 256 rows, and a short last block.
                for (std::size_t first = 0; first < c.texts.size(); first += 256) {
                    const std::size_t n = std::min<std::size_t>(256, c.texts.size() - first);
                    const std::vector<std::u16string> texts(c.texts.begin() + first, c.texts.begin() + first + n);
                    std::vector<std::uint8_t> nulls(n, 0);
                    if (!c.nulls.empty()) std::copy_n(c.nulls.begin() + first, n, nulls.begin());
                    const std::string where = std::string(src.path) + " " + c.name + " " +
                                              kvodb_utils::CompressionKindOf(kind).name + " rows " + std::to_string(first);
                    const auto bytes = Compressed(kind, texts, nulls);
                    std::vector<std::uint8_t> padded(bytes.begin(), bytes.end());
                    padded.resize(bytes.size() + 20, 0);
                    kvodb_utils::CDecodedBlock landed;
                    codingtest::Decode(kind, false, padded, static_cast<int>(n), landed);
                    ASSERT_GE(landed.values.GetSize(), n * sizeof(CDecodedBytesRecord)) << where;
                    auto stream = coderbits::StreamOf(bytes);
                    auto coder = netcoders::CreateFieldCoderByGuid(KindGuid(kind), nullptr);
                    coder->SetStream(stream.get());
                    coder->Begin();
                    std::vector<BYTE> value(coder->GetMaxValueBytes() + 8);
                    for (std::size_t r = 0; r < n; ++r) {
                        netcoders::CCodedValue v;
                        v.dest = value.data();
                        // Every fourth row is skipped; the next read must still agree.
                        if (r % 4 == 3) {
                            coder->Skip();
                            continue;
                        }
                        coder->Read(v);
                        // A null travels as its one-atom text: it is flagged and delivered empty.
                        ASSERT_EQ(v.isNull, nulls[r] != 0) << where << " row " << r;
                        nullRows += nulls[r];
                        const std::string got(reinterpret_cast<const char*>(value.data()), v.bits / 8);
                        ASSERT_EQ(got, nulls[r] ? "" : Utf16Bytes(texts[r])) << where << " row " << r;
                        std::string theirs;
                        ASSERT_EQ(!LandedText(landed, r, got.size(), &theirs), v.isNull) << where << " row " << r;
                        if (!v.isNull) {
                            ASSERT_EQ(got, theirs) << where << " row " << r;
                        }
                        ++compared;
                        if (r > 0 && texts[r] == texts[r - 1]) ++repeated;
                        for (char16_t ch : texts[r]) nonAscii += ch > 0x7F;
                    }
                    EXPECT_TRUE(coder->End()) << where;
                    // The column's bits are all read: what follows is padding.
                    EXPECT_LE(stream->GetBytePosition(), bytes.size() + 4) << where;
                    // The whole column at once: the same texts, nulls empty.
                    auto again = coderbits::StreamOf(bytes);
                    coder->SetStream(again.get());
                    coder->Begin();
                    std::vector<BYTE> data(1);
                    std::vector<std::uint32_t> ends(n);
                    coder->ReadTexts(data, ends.data(), static_cast<std::uint32_t>(n));
                    EXPECT_TRUE(coder->End()) << where;
                    for (std::size_t r = 0; r < n; ++r) {
                        const std::uint32_t begin = r ? ends[r - 1] : 0;
                        ASSERT_EQ(std::string(reinterpret_cast<const char*>(data.data()) + begin, ends[r] - begin),
                                  nulls[r] ? "" : Utf16Bytes(texts[r]))
                            << where << " row " << r << " read at once";
                    }
                }
            }
        }
    }
    std::printf("%lld texts compared, %lld repeating the row before, %lld nulls, %lld non-ASCII units\n", compared,
                repeated, nullRows, nonAscii);
    EXPECT_GT(compared, 20000);
    EXPECT_GT(nonAscii, 100);  // Berlin's umlauts and sharp s
    EXPECT_GT(nullRows, 100);
}

}  // namespace
