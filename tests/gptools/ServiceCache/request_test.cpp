// The five requests byte by byte (laid out by hand from the protocol's
// field list), and the decoding of the edits answer.
#include "gptools/ServiceCache/MapServiceRequest.h"

#include <gtest/gtest.h>

#include "tests/gptools/ServiceCache/Fixtures.h"

using namespace gmsc;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The kind has to be set along with the corners: a default CDoubleBox8 is sent as absent, a lone 0
// flag without corners, as the case without a box shows.
CDoubleBox8 Box(double xmin, double ymin, double xmax, double ymax) {
    CDoubleBox8 b;
    b.kind = CDoubleBox8::kBox;
    b.xmin = xmin, b.ymin = ymin, b.xmax = xmax, b.ymax = ymax;
    return b;
}

Bytes Of(const RequestWriter& w) { return w.Bytes(); }

// Doubles 1.0 to 4.0, little-endian.
#define D1 0, 0, 0, 0, 0, 0, 0xF0, 0x3F
#define D2 0, 0, 0, 0, 0, 0, 0x00, 0x40
#define D3 0, 0, 0, 0, 0, 0, 0x08, 0x40
#define D4 0, 0, 0, 0, 0, 0, 0x10, 0x40
// 0x11223344 with its low byte first. Like D1 to D4 it expands to a bare comma list, so it can
// stand inside an initializer.
#define CHECKSUM 0x44, 0x33, 0x22, 0x11

// Operation 0 is one byte alone; 7, 1 and 2 put the checksum right after the operation byte.
// Operation 6, the edits, has the next two tests.
TEST(ServiceCacheRequest, FiveOperationsHaveTheirBytes) {
    const std::uint32_t sum = 0x11223344;
    struct Case {
        const char* what;
        Bytes actual;
        Bytes expected;
    };
    // A text is its length in bytes, not characters, then UTF-16 with the low byte first: "v1"
    // gives 4, 'v', 0, '1', 0. Numbers run low byte first too, so layer 0x0102 gives 2, 1. A box
    // is a 1 followed by xmin, ymin, xmax and ymax.
    const Case cases[] = {
        {"description", Of(DescriptionRequest()), {0x00}},
        {"feature count",
         Of(FeatureCountRequest(sum, str_t(u"v1"), 3, Box(1, 2, 3, 4))),
         {7, CHECKSUM, 4, 'v', 0, '1', 0, 3, 0, 1, D1, D2, D3, D4, 1, 0, 0, 0, 0, 0}},
        {"features of a box",
         Of(FeaturesRequest(sum, str_t(u""), 0x0102, Box(1, 2, 3, 4))),
         {1, CHECKSUM, 0, 2, 1, 0, 0, 0, 0, 1, D1, D2, D3, D4, 1, 0, 0, 0, 0, 0}},
        {"features without a box", Of(FeaturesRequest(sum, str_t(u"v"), 1, CDoubleBox8())),
         {1, CHECKSUM, 2, 'v', 0, 1, 0, 0, 0, 0, 0}},
        {"raster tile",
         Of(TileRequest(sum, 2, {1, 2, 3, 4}, 256, 64)),
         {2, CHECKSUM, 2, 0, D1, D2, D3, D4, 0, 1, 0, 0, 64, 0, 0, 0, 35, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(ServiceCacheRequest, EditsWithoutChangesEndWithTwoZeroWords) {
    // The geometry name is counted with the fields and follows them, so one field gives the short
    // 2.
    EditsRequest r(0x11223344, 5, str_t(u""), {str_t(u"A")}, str_t(u"Shape"));
    r.EndIdentifiers();
    // A section without features is a single zero word, with no index offset after it.
    r.BeginSection();
    r.EndSection();
    r.BeginSection();
    r.EndSection();
    const Bytes expected = {6, CHECKSUM, 1, 0, 5, 0, 0, 2, 0, 2, 'A', 0, 10, 'S', 0, 'h', 0, 'a', 0, 'p', 0, 'e', 0,
                            0, 0, 0, 0,   // identifiers
                            0, 0, 0, 0,   // changes
                            0, 0, 0, 0};  // full records
    EXPECT_EQ(r.Writer().Bytes(), expected);
}

TEST(ServiceCacheRequest, EditsSectionHasOffsetsAndASortedIndex) {
    EditsRequest r(0, 0, str_t(u""), {}, str_t(u""));
    r.AddIdentifier(str_t(u"b"));
    r.AddIdentifier(str_t(u"a"));
    r.EndIdentifiers();
    r.BeginSection();
    // With b written before a, the records keep the order of writing while the index comes out
    // sorted, so the two orders can be told apart.
    for (const char16_t* gid : {u"b", u"a"}) {
        r.CountFeature();
        r.BeginRecord(str_t(gid));
        r.Writer().U8(gid[0] == u'b' ? 0xBB : 0xAA);
    }
    // Ending the section adds the index. An entry is a length byte, two bytes of text and eight
    // for the offset, 11 in all, so two entries starting at 37 end at 59.
    r.EndSection();
    r.BeginSection();
    r.EndSection();
    // Header 13 bytes (byte, word, short, short, empty text, short 1, empty
    // geometry name); identifiers at 13: count 2, "b", "a" (3 bytes each);
    // changes at 23: count 2, index offset 37, 0; records "b" at 35, "a" at
    // 36; index at 37: "a" -> 36, "b" -> 35; full records at 59: count 0.
    const Bytes expected = {6, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0,
                            2, 0, 0, 0, 2, 'b', 0, 2, 'a', 0,
                            2, 0, 0, 0, 37, 0, 0, 0, 0, 0, 0, 0, 0xBB, 0xAA,
                            2, 'a', 0, 36, 0, 0, 0, 0, 0, 0, 0,
                            2, 'b', 0, 35, 0, 0, 0, 0, 0, 0, 0,
                            0, 0, 0, 0};
    EXPECT_EQ(r.Writer().Bytes(), expected);
}

TEST(ServiceCacheRequest, EditsAnswerDecodesAndRefusesWhatDoesNotParse) {
    const Bytes answer = gmsctest::EditsAnswer({{u"g1", u"ok"}}, {u"g2"}, {{u"g1", 7}});
    EditsResponse r;
    ASSERT_TRUE(ParseEditsResponse(answer, r));
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.replies.size(), 1u);
    EXPECT_EQ(r.replies[0].first, u"g1");
    EXPECT_EQ(r.replies[0].second, u"ok");
    EXPECT_EQ(r.removals, std::vector<std::u16string>{u"g2"});
    ASSERT_EQ(r.commits.size(), 1u);
    EXPECT_EQ(r.commits[0].second, 7);

    // Tries each proper prefix, from no bytes at all to one byte short of the whole.
    for (std::size_t n = 0; n < answer.size(); ++n) {
        EditsResponse cut;
        EXPECT_FALSE(ParseEditsResponse(Bytes(answer.begin(), answer.begin() + static_cast<long>(n)), cut)) << n;
    }
    Bytes negative = answer;
    // Bytes 6 to 9 are the signed count of replies; a negative one has to be refused, not taken
    // for a huge size.
    negative[6] = 0xFF, negative[7] = 0xFF, negative[8] = 0xFF, negative[9] = 0xFF;  // -1 replies
    EditsResponse bad;
    EXPECT_FALSE(ParseEditsResponse(negative, bad));
    Bytes trailing = answer;
    trailing.push_back(0);
    EXPECT_FALSE(ParseEditsResponse(trailing, bad));
}

// A failing service entry is final: no web request follows (the empty URL
// would fail differently).
class FailingService : public mapservice::MobileService {
public:
    // Leaves the answer unset and counts the call, which lets the test see that a failure is not
    // retried.
    HRESULT HandleBinaryRequest(const Ref<BlobStream>&, Ref<BlobStream>&) override {
        ++calls;
        return E_FAIL;
    }
    int calls = 0;
};

TEST(ServiceCacheRequest, FailuresThrowTheRequestNumber) {
    Ref<FailingService> failing = hostgp::Make<FailingService>();
    // SendRequest throws a plain int, the same for both causes; LastRequestFailure tells them
    // apart. FAIL returns from the test instead of throwing, so the catch does not see it.
    try {
        SendRequest(DescriptionRequest(), failing, str_t(u"http://127.0.0.1:1/x"));
        FAIL() << "no failure";
    } catch (int n) {
        EXPECT_EQ(n, kRequestFailed);
        EXPECT_EQ(failing->calls, 1);
        EXPECT_EQ(LastRequestFailure(), "the service's binary request failed");
    }
    // Without a service the web request is made, also with an empty address.
    try {
        SendRequest(DescriptionRequest(), nullptr, str_t());
        FAIL() << "no failure";
    } catch (int n) {
        EXPECT_EQ(n, kRequestFailed);
        EXPECT_NE(LastRequestFailure().find("not http:// on the loopback interface"), std::string::npos);
    }
}

}  // namespace
