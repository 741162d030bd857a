// The run-length and frequent-word text kinds on real texts: the dBASE text
// columns of Berlin and Ontario coded block by block by the Kvo column
// compressors (second table version), decoded through the factory by the
// kind's GUID and compared with the texts offered, row by row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/network/weights/coding/CoderFactory.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "tests/engine/Compressor/CodingTestUtil.h"
#include "tests/engine/network/model/coders/CoderBits.h"

namespace {

using codingtest::ArrayAccessor;
using codingtest::KindGuid;
using kvodb_utils::CdfKind;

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

TEST(RealTextKinds, RunLengthAndFrequentWordColumnsReadBackTheTexts) {
    const Source sources[] = {{"streets/berlin_adlershof/streets"}, {"streets/berlin_adlershof/edges"},
                              {"streets/ontario_roads/roads"}};
    const CdfKind kinds[] = {CdfKind::RleWord, CdfKind::RleSymbol, CdfKind::FreqWord, CdfKind::RleFreqWord};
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
                        // A null travels as its one-atom text; the frequent-word kinds flag it
                        // and deliver it empty.
                        const bool freq = kind == CdfKind::FreqWord || kind == CdfKind::RleFreqWord;
                        ASSERT_EQ(v.isNull, freq && nulls[r] != 0) << where << " row " << r;
                        nullRows += nulls[r];
                        const std::string want = !nulls[r] ? Utf16Bytes(texts[r]) : freq ? "" : Utf16Bytes(u"\x0001");
                        ASSERT_EQ(std::string(reinterpret_cast<const char*>(value.data()), v.bits / 8), want)
                            << where << " row " << r;
                        ++compared;
                        if (r > 0 && texts[r] == texts[r - 1]) ++repeated;
                        for (char16_t ch : texts[r]) nonAscii += ch > 0x7F;
                    }
                    EXPECT_TRUE(coder->End()) << where;
                    // The column's bits are all read: what follows is padding.
                    EXPECT_LE(stream->GetBytePosition(), bytes.size() + 4) << where;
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
