// The map-service stand-in: the byte coding, the service folder and its
// binary requests, and the loopback web-service form with its limits.
#include "platform/host/mapservice/MapService.h"

#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "platform/host/mapservice/Http.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

using namespace mapservice;
namespace fs = std::filesystem;

namespace {

// The test data folder comes from a macro set by the build, so the tests do not depend on the
// working directory.
const fs::path kData = QUILLON_TEST_DATA_DIR;
const fs::path kService = kData / "mapservice";

using Bytes = std::vector<std::uint8_t>;

// Runs one write on a fresh writer and returns its bytes. The parameter is a plain function
// pointer, so only lambdas without captures can be passed.
Bytes Encoded(void (*write)(wire::Writer&)) {
    wire::Writer w;
    write(w);
    return w.Bytes();
}

TEST(mapservice_Wire, ValuesHaveTheirExactBytes) {
    struct Case {
        const char* what;
        Bytes (*make)();
        Bytes expected;
    };
    // Fixed-size numbers go low byte first. A varuint carries seven bits per byte, low group
    // first, with the high bit set while more bytes follow: 128 is 0x80, 0x01. A text starts with
    // its length in bytes, not characters, so "abc" starts with 6.
    const Case cases[] = {
        {"word", [] { return Encoded([](wire::Writer& w) { w.U32(0x01020304); }); }, {4, 3, 2, 1}},
        {"int -2", [] { return Encoded([](wire::Writer& w) { w.I32(-2); }); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"short", [] { return Encoded([](wire::Writer& w) { w.U16(0xABCD); }); }, {0xCD, 0xAB}},
        {"double 1.0", [] { return Encoded([](wire::Writer& w) { w.F64(1.0); }); }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"varuint 127", [] { return Encoded([](wire::Writer& w) { w.VarUInt(127); }); }, {0x7F}},
        {"varuint 128", [] { return Encoded([](wire::Writer& w) { w.VarUInt(128); }); }, {0x80, 0x01}},
        {"varuint 2^32-1", [] { return Encoded([](wire::Writer& w) { w.VarUInt(0xFFFFFFFF); }); },
         {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
        {"text abc", [] { return Encoded([](wire::Writer& w) { w.Text(u"abc"); }); }, {6, 'a', 0, 'b', 0, 'c', 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.make(), c.expected) << c.what;

    // 64 characters: the length 128 takes two bytes.
    Bytes t = Encoded([](wire::Writer& w) { w.Text(std::u16string(64, u'x')); });
    ASSERT_EQ(t.size(), 130u);
    EXPECT_EQ(t[0], 0x80);
    EXPECT_EQ(t[1], 0x01);
}

TEST(mapservice_Wire, ReaderRefusesWhatDoesNotFit) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Each row is read as a text, whose first part is a varuint length, so bad lengths and bad
    // varuints go through the same call. In the first row four bytes give 28 bits and 0x1F adds
    // five more, one over 32. In the fourth the length 3 cannot be a whole number of two-byte
    // characters.
    const Case cases[] = {
        {"varuint over 32 bits", {0xFF, 0xFF, 0xFF, 0xFF, 0x1F}},
        {"varuint of six bytes", {0x80, 0x80, 0x80, 0x80, 0x80, 0x00}},
        {"varuint cut short", {0x80}},
        {"odd text length", {3, 'a', 0, 'b'}},
        {"text longer than the bytes", {8, 'a', 0, 'b', 0}},
        {"huge text length", {0xFE, 0xFF, 0xFF, 0xFF, 0x0F, 'a', 0}},
    };
    for (const auto& c : cases) {
        wire::Reader r(c.bytes);
        std::u16string t;
        EXPECT_FALSE(r.Text(t)) << c.what;
        // The failure stays in the reader after the call, so a caller can read several fields and
        // ask once at the end.
        EXPECT_FALSE(r.Ok()) << c.what;
    }
    // A count larger than the bytes could hold is refused before anything
    // is allocated.
    Bytes count = {0xE8, 0x07, 1, 2, 3};  // 1000 items of at least 8 bytes
    // The count bytes decode as 0x68 + 7 * 128 = 1000. At 8 bytes or more per item that needs 8000
    // bytes, and only three are left.
    wire::Reader r(count);
    std::uint32_t n = 0;
    EXPECT_FALSE(r.Count(n, 8));
}

TEST(mapservice_Wire, ChecksumIsCrc32) {
    const std::string s = "123456789";
    // The standard check value: CRC-32 of the digits 1 to 9 is 0xCBF43926.
    EXPECT_EQ(wire::Checksum(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()), 0xCBF43926u);
}

// One service over the test folder is loaded for the whole suite and shared by its tests, which
// only query it. Requests go to Handle as raw bytes, and the answers to count requests begin with
// a status: 0 for success, 1 for an unknown layer, 2 for a stale checksum, 3 for a malformed
// request.
class mapservice_Folder : public ::testing::Test {
protected:
    static void SetUpTestSuite() { service = std::make_shared<MapService>(kService.string()); }
    static void TearDownTestSuite() { service.reset(); }

    static Bytes Ask(const Bytes& request) { return service->Handle(request.data(), request.size()); }
    // Writes a count request field by field; order and widths are part of the format. The first
    // byte picks the kind of request. Checksum, layer index and box are parameters so that a test
    // can spoil one of them and leave the rest valid.
    static Bytes CountRequest(std::uint32_t checksum, std::uint16_t index, const wire::Rect& box) {
        wire::Writer w;
        w.U8(7);
        w.U32(checksum);
        w.Text(u"");
        w.U16(index);
        w.U8(1);
        w.Rectangle(box);
        w.U8(1);
        w.U8(0);
        w.U32(0);
        return w.Bytes();
    }
    // Reads the integer at a byte offset, which must not lie past the end of b. The start value
    // -99 matches no status or count the tests expect.
    static std::int32_t Int(const Bytes& b, std::size_t at) {
        wire::Reader r(b.data() + at, b.size() - at);
        std::int32_t v = -99;
        r.I32(v);
        return v;
    }
    static std::shared_ptr<MapService> service;
};
// A static data member that is not inline needs this one definition outside the class.
std::shared_ptr<MapService> mapservice_Folder::service;

TEST_F(mapservice_Folder, DescriptorGivesLayersAndMap) {
    EXPECT_EQ(service->MapName(), u"Ontario");
    const auto& layers = service->Layers();
    ASSERT_EQ(layers.size(), 5u);
    const std::u16string types[] = {u"Group Layer", u"Feature Layer", u"Feature Layer", u"Feature Layer",
                                    u"Raster Layer"};
    for (std::size_t i = 0; i < layers.size(); ++i) EXPECT_EQ(layers[i].typeText, types[i]) << i;
    // The group lists its members by layer id.
    EXPECT_EQ(layers[0].subLayers, (std::vector<std::int32_t>{1, 2}));
    // The full extent covers every layer: the raster's corner lies inside.
    wire::Rect e = service->FullExtent();
    EXPECT_LE(e.xmin, 1450000);
    EXPECT_GE(e.ymax, -50000);
    // A request of the single byte 0 asks for the description, and the answer is the same bytes
    // the service hands out directly.
    EXPECT_EQ(Ask({0}), service->Description());
}

TEST_F(mapservice_Folder, CountsFeaturesOfABoxAndRefusesStaleOrMalformedRequests) {
    const wire::Rect all = service->FullExtent();
    // A good answer has two integers of four bytes: the status, then the count. Index 0 finds
    // features although the first entry of Layers() is the group layer, so a request index is not
    // a position in that list.
    Bytes answer = Ask(CountRequest(service->Checksum(), 0, all));
    ASSERT_EQ(answer.size(), 8u);
    EXPECT_EQ(Int(answer, 0), 0);
    EXPECT_EQ(Int(answer, 4), 192);  // every populated place

    // Flipping one bit makes the checksum differ from the loaded service, as with a client that
    // holds an older description.
    EXPECT_EQ(Int(Ask(CountRequest(service->Checksum() ^ 1, 0, all)), 0), 2);
    EXPECT_EQ(Int(Ask(CountRequest(service->Checksum(), 9, all)), 0), 1);
    Bytes cut = CountRequest(service->Checksum(), 0, all);
    // Cuts the request at each length from one byte to one short of complete. Whichever field the
    // cut falls in, the status has to be 3, never a count from half-read fields.
    for (std::size_t n = 1; n < cut.size(); ++n) {
        Bytes prefix(cut.begin(), cut.begin() + static_cast<long>(n));
        EXPECT_EQ(Int(Ask(prefix), 0), 3) << n;
    }
    // A box with a coordinate that is no number or infinite is malformed;
    // a finite box however wide is answered.
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const wire::Rect malformed[] = {{all.xmin, all.ymin, all.xmax, nan},
                                    {nan, all.ymin, all.xmax, all.ymax},
                                    {-inf, all.ymin, all.xmax, all.ymax},
                                    {all.xmin, all.ymin, all.xmax, inf}};
    for (std::uint16_t layer : {0, 1, 2}) {
        for (const auto& box : malformed)
            EXPECT_EQ(Int(Ask(CountRequest(service->Checksum(), layer, box)), 0), 3) << layer << " " << box.xmin;
    }
    // The corners are finite, but the width 3.4e308 is more than a double can hold and becomes
    // infinite. Counting has to work without relying on that width, and still finds the 192
    // places.
    const Bytes wide = Ask(CountRequest(service->Checksum(), 0, {-1.7e308, -1.7e308, 1.7e308, 1.7e308}));
    EXPECT_EQ(Int(wide, 0), 0);
    EXPECT_EQ(Int(wide, 4), 192);
    // A tile request that does not parse gets no bytes.
    EXPECT_TRUE(Ask({2, 1, 2}).empty());
}

TEST_F(mapservice_Folder, TileOfAnUnboundedBoxGetsNoBytes) {
    // Builds a tile request that varies only in its box. The lambda needs no capture, since
    // service and Ask are static members of the fixture.
    auto tile = [](const wire::Rect& box) {
        wire::Writer w;
        w.U8(2);
        w.U32(service->Checksum());
        w.U16(3);  // the relief raster
        w.Rectangle(box);
        w.U32(16);
        w.U32(16);
        w.U8(35);
        w.U8(0);
        return Ask(w.Bytes());
    };
    const wire::Rect e = service->FullExtent();
    const double inf = std::numeric_limits<double>::infinity();
    // The same request with an ordinary box does get bytes, so the empty answers below are due to
    // the box alone.
    EXPECT_FALSE(tile(e).empty());
    // The last box has finite corners, but its width overflows to infinity. A count accepts such a
    // box; a tile does not.
    const wire::Rect unbounded[] = {{-inf, e.ymin, e.xmax, e.ymax}, {e.xmin, e.ymin, e.xmax, inf},
                                    {-1.7e308, e.ymin, 1.7e308, e.ymax}};
    for (const auto& box : unbounded) EXPECT_TRUE(tile(box).empty()) << box.xmin << " " << box.ymax;
}

TEST_F(mapservice_Folder, RefusesBadDescriptors) {
    const testsupport::TempDir scratch("mapservice_bad");
    const fs::path dir = scratch.Path();
    struct Case {
        const char* what;
        const char* xml;
        const char* message;
    };
    // The message column is a fragment that has to occur in the error, so the rest of the wording
    // may change freely.
    const Case cases[] = {
        {"doctype", "<!DOCTYPE x [<!ENTITY e \"e\">]><mapservice name=\"x\"/>", "document type"},
        {"other root", "<map/>", "root element"},
        {"missing source", "<mapservice name=\"x\"><layer id=\"0\" name=\"A\" type=\"feature\" source=\"no.shp\"/></mapservice>",
         "cannot open the feature source"},
        {"bad number", "<mapservice name=\"x\" units=\"metres\"/>", "not a number"},
        {"not XML", "<mapservice", "not well-formed"},
    };
    for (const auto& c : cases) {
        // The temporary stream closes at the end of the statement, so the descriptor is fully on
        // disk before the service reads it. Opening it again for the next row replaces the old
        // content.
        std::ofstream(dir / "service.xml") << c.xml;
        try {
            MapService s(dir.string());
            // Reached only when the constructor does not throw.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const ServiceError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
    // A folder that does not exist ends in the same exception type as a bad descriptor.
    EXPECT_THROW(MapService((dir / "absent").string()), ServiceError);
}

// A service folder of its own per test, its descriptor written by the test.
class mapservice_Descriptor : public ::testing::Test {
protected:
    // The error of a service over that descriptor; "" when it loads.
    std::string Refusal(const std::string& xml) {
        std::ofstream(dir / "service.xml", std::ios::trunc) << xml;
        try {
            MapService s(dir.string());
            return "";
        } catch (const ServiceError& e) {
            return e.what();
        }
    }
    testsupport::TempDir scratch{"mapservice_descriptor"};
    // Has to stay below scratch: members are initialized in the order of declaration, and this one
    // reads the path from scratch.
    const fs::path dir{scratch.Path()};
};

TEST_F(mapservice_Descriptor, XmlDeclarationOfAnUnknownVersionIsAServiceError) {
    // The parser reports this one as a DOM exception.
    const std::string why = Refusal("<?xml version=\"1.\"?><mapservice name=\"x\"/>");
    EXPECT_NE(why.find("service.xml: XML error"), std::string::npos) << why;
    // Version 1.1 loads, so the refusal above is due to the malformed number and not to the
    // declaration as such.
    EXPECT_EQ(Refusal("<?xml version=\"1.1\"?><mapservice name=\"x\"/>"), "");
}

TEST_F(mapservice_Descriptor, IntegerAttributesOutOfRangeAreRefusedByName) {
    struct Case {
        const char* what;
        const char* xml;
        const char* message;  // "" when the descriptor loads
    };
    // The rows sit on both sides of the limits. units holds an unsigned 32-bit number, so
    // 4294967295 loads and 4294967296 does not; ids are signed 32-bit, from -2147483648 to
    // 2147483647. Inside a layer the error also names the layer.
    const Case cases[] = {
        {"units too large", "<mapservice name=\"x\" units=\"1e10\"/>", "attribute units is out of range: 1e10"},
        {"units negative", "<mapservice name=\"x\" units=\"-1\"/>", "attribute units is out of range"},
        {"units highest", "<mapservice name=\"x\" units=\"4294967295\"/>", ""},
        {"units just above", "<mapservice name=\"x\" units=\"4294967296\"/>", "attribute units is out of range"},
        {"layer id too large", "<mapservice name=\"x\"><layer id=\"4444444444443\" name=\"G\" type=\"group\"/></mapservice>",
         "layer G: attribute id is out of range: 4444444444443"},
        {"layer id bounds", "<mapservice name=\"x\"><layer id=\"-2147483648\" name=\"G\" type=\"group\"><sublayer id=\"2147483647\"/></layer></mapservice>", ""},
        {"sublayer id just above", "<mapservice name=\"x\"><layer id=\"0\" name=\"G\" type=\"group\"><sublayer id=\"2147483648\"/></layer></mapservice>",
         "layer G: attribute id is out of range"},
        {"layer id below", "<mapservice name=\"x\"><layer id=\"-2147483649\" name=\"G\" type=\"group\"/></mapservice>",
         "attribute id is out of range"},
        {"fractional id", "<mapservice name=\"x\"><layer id=\"1.5\" name=\"G\" type=\"group\"/></mapservice>",
         "attribute id is not a whole number: 1.5"},
    };
    for (const auto& c : cases) {
        const std::string why = Refusal(c.xml);
        // An empty message column means the descriptor must load. The else below belongs to this
        // if, because the gtest macros are built to be usable without braces.
        if (!*c.message) EXPECT_EQ(why, "") << c.what;
        else EXPECT_NE(why.find(c.message), std::string::npos) << c.what << ": " << why;
    }
}

TEST(mapservice_LoopbackUrl, OnlyHttpToTheLoopbackInterface) {
    struct Case {
        const char* url;
        bool ok;
    };
    // The port has to be written out and lie between 1 and 65535, and the scheme has to be http.
    // The host is compared as a whole: a longer name that merely begins with the loopback address
    // is refused.
    const Case cases[] = {
        {"http://127.0.0.1:8080/Ontario/MapServer", true},
        {"http://localhost:1/x", true},
        {"http://[::1]:65535/", true},
        {"http://127.0.0.1/x", false},
        {"http://10.0.0.1:80/x", false},
        {"http://127.0.0.1.example.com:80/x", false},
        {"https://127.0.0.1:443/x", false},
        {"http://127.0.0.1:0/x", false},
        {"http://127.0.0.1:70000/x", false},
        {"", false},
    };
    for (const auto& c : cases) {
        std::string host, path;
        int port = 0;
        EXPECT_EQ(ParseLoopbackUrl(c.url, host, port, path), c.ok) << c.url;
    }
    ServiceRequestHandler handler;
    Ref<RequestMessage> answer;
    // Send applies the same rule itself and gives E_ACCESSDENIED for a host outside the loopback
    // interface.
    EXPECT_EQ(handler.Send(handler.CreateRequestMessage(), u"http://192.0.2.1:80/x", answer), E_ACCESSDENIED);
}

// Whether a mapped file of this process has `name` in its path.
bool Mapped(const char* name) {
    // On Linux this file lists the mappings of the process, including its loaded shared libraries.
    // If it cannot be opened, the loop does not run and the answer is false.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(name) != std::string::npos) return true;
    return false;
}

TEST_F(mapservice_Folder, TheHttpLibraryLoadsWithTheFirstServer) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: nothing served yet
    // The exit code tells which step failed: 1 if the library was mapped before the server
    // existed, 2 if it is still not mapped afterwards, 3 if the server's address is wrong. The
    // suite's service is set up in the child too, so loading a service alone must not bring in the
    // library. _Exit leaves at once, without destructors or exit handlers.
    EXPECT_EXIT(
        {
            const bool before = Mapped("libcpp-httplib");
            LoopbackServer server(service);
            const bool served = server.Url().rfind("http://127.0.0.1:", 0) == 0;
            std::_Exit(before ? 1 : !Mapped("libcpp-httplib") ? 2 : served ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

// Puts a loopback server in front of the suite's service, a new one for each test. The answer
// limits are global, so they are saved first and put back after the server is gone; otherwise a
// small limit would carry over into later tests.
class mapservice_Http : public mapservice_Folder {
protected:
    void SetUp() override {
        saved = GetAnswerLimits();
        server = std::make_unique<LoopbackServer>(service);
    }
    void TearDown() override {
        server.reset();
        SetAnswerLimits(saved);
    }
    // Sends the bytes as an ExecuteRequest message, the way a client would. The reason is copied
    // out because the handler ends with this call, and result is filled only on success.
    HRESULT Send(const Bytes& request, Bytes& result, std::string& why) {
        ServiceRequestHandler handler;
        Ref<RequestMessage> m = handler.CreateRequestMessage();
        m->name = u"ExecuteRequest";
        m->Parameters()->AddByteArray(u"requestData", request);
        Ref<RequestMessage> answer;
        std::string url = server->Url();
        HRESULT hr = handler.Send(m, testsupport::Wide(url), answer);
        why = handler.LastError();
        if (SUCCEEDED(hr)) answer->Parameters()->GetByteArray(answer->Parameters()->Find(u"ExecuteRequestResult"), result);
        return hr;
    }
    AnswerLimits saved;
    std::unique_ptr<LoopbackServer> server;
};

TEST_F(mapservice_Http, AnswersExecuteRequestAsInProcess) {
    Bytes result;
    std::string why;
    ASSERT_EQ(Send({0}, result, why), S_OK) << why;
    // The trip over HTTP must not change a byte of what the service gives in process.
    EXPECT_EQ(result, service->Description());
}

TEST_F(mapservice_Http, EveryFaultEndsWithItsReason) {
    struct Case {
        LoopbackServer::Fault fault;
        const char* reason;
    };
    // The reasons quote the limits set in the loop: 65536 is 1u << 16, and 300 is the time limit
    // of the delay row.
    const Case cases[] = {
        {LoopbackServer::Fault::kError500, "HTTP 500"},
        {LoopbackServer::Fault::kCutBody, "truncated or malformed"},
        {LoopbackServer::Fault::kOversize, "exceeds 65536 bytes"},
        {LoopbackServer::Fault::kDelay, "within 300 ms"},
    };
    for (const auto& c : cases) {
        // Only the delayed answer meets a short time limit.
        SetAnswerLimits({c.fault == LoopbackServer::Fault::kDelay ? 300 : 30000, 1u << 16});
        // The values are chosen to break the limits: 1500 is well over 300 ms, and 1u << 17 is
        // 131072, twice the allowed size.
        server->SetFault(c.fault, 0, 1500, 1u << 17);
        Bytes result;
        std::string why;
        // The code is E_FAIL for each fault, so only the text tells them apart.
        EXPECT_EQ(Send({0}, result, why), E_FAIL) << c.reason;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        // The last reason can still be read after the handler inside Send has been destroyed.
        EXPECT_EQ(LastRequestError(), why);
    }
}

}  // namespace
