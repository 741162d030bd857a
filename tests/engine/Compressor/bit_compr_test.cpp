// Bit coding: goldens typed in from the layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Compressor/bitCompr.h"
#include "tests/engine/Compressor/CodingTestUtil.h"

namespace {

using namespace codingtest;

std::string Written(const std::vector<std::uint8_t>& bits) {
    const int n = static_cast<int>(bits.size());
    std::vector<std::uint8_t> packed((n + 7) / 8 + 1, 0);
    for (int i = 0; i < n; ++i) packed[i / 8] |= static_cast<std::uint8_t>(bits[i] << (i % 8));
    BitCompressor bc;
    bc.Analyze(packed.data(), n);
    Ref<CdfBufStream> s(CdfBufStream::Create(false));
    s->Reserve(1000);
    bc.WriteHeader(s.get());
    bc.WriteBody(s.get());
    s->Finish();
    return BitString(s->GetData(), s->GetLength() * 8);
}

TEST(BitCoding, Goldens) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bits;
        std::string want;  // then zero bits to the end of the stream
    } cases[] = {
        // Raw: coded flag 0, then the bits as they stand.
        {"raw", {1, 0, 1, 1, 0}, "0 10110"},
        // 17 zeros, one run of value 16: the group 4 x 0 + 3 in 3 bits; the
        // run coder's V9 reference header: first 0, null 0, base 1, Var5(16),
        // mult 0, one leaf (Var5 1, Var5 1, leaf 0 in 1 bit); the run costs no bits.
        {"17 zeros", std::vector<std::uint8_t>(17, 0), "110 0 0 1 000010 0 100000 100000 0"},
        // The same with ones: the group 4 x 1 + 3.
        {"17 ones", std::vector<std::uint8_t>(17, 1), "111 0 0 1 000010 0 100000 100000 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string want;
        for (char ch : c.want)
            if (ch != ' ') want += ch;
        const std::string got = Written(c.bits);
        ASSERT_GE(got.size(), want.size());
        EXPECT_EQ(got.substr(0, want.size()), want);
        EXPECT_EQ(got.find('1', want.size()), std::string::npos);
    }
}

}  // namespace
