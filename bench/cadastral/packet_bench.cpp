// Open and save of a 20,000-point XML packet beside Xerces alone parsing the
// same document into a DOM, walking every node and serializing it again, in
// one process (five rounds, interleaved, medians). Both sides work in memory
// on the same bytes; each side's peak comes from a child process of its own.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "bench/support/InChild.h"
#include "cadastral/store/Job.h"
#include "cadastral/store/Points.h"
#include "cadastral/textjob/JobParameters.h"
#include "cadastral/textjob/TextJob.h"
#include "cadastral/xml/PacketXml.h"
#include "platform/host/sr/interfaces.h"
#include "platform/win32/paths.h"
#include "platform/xml/HardenedParser.h"
#include "tests/cadastral/support/JobGenerator.h"

namespace {

namespace xc = xercesc;

// The capacity of each job here. It must stay above the number of points the generated job holds,
// which main requires to be at least 20,000.
constexpr int kCapacity = 30000;
// Filled once by MakePacket and then read by both sides, so it must be set before any round or
// child starts.
std::string g_packet;
// Stands in when the generated job names no projection.
const char* kGrid = "LOCAL_CS[\"grid\",UNIT[\"metre\",1]]";

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Result {
    double seconds = 0;
    long points = 0;
    long outputBytes = 0;
    bool ok = false;
};

Result Ours() {
    Result r;
    cadastral::CadastralJob job;
    if (cadastral::InitJob(&job, kCapacity, nullptr, nullptr) != 0) return r;
    cadastral::ResetJobToDefaults(&job);
    // The clock starts after the job is set up and stops before it is freed, so only reading and
    // writing the packet are timed.
    const auto start = std::chrono::steady_clock::now();
    std::u16string error;
    // The read hands back a reference that the save then writes out. This function owns it and
    // releases it after the clock has stopped.
    IUnknown* reference = nullptr;
    const bool read = cadastral::ReadPacketXmlBytes(&job, g_packet, u"bench.xml", &reference, error) == S_OK;
    std::string out;
    // A failed read skips the save, and both must succeed for ok.
    const bool wrote = read && cadastral::PacketXmlBytes(&job, reference, out, &error) == S_OK;
    r.seconds = Seconds(start);
    if (reference) reference->Release();
    int32_t n = 0;
    for (auto* p = cadastral::FirstUsedPoint(&job, n); p; p = cadastral::NextUsedPointAfter(&job, n)) ++r.points;
    r.outputBytes = static_cast<long>(out.size());
    r.ok = read && wrote;
    cadastral::FreeJob(&job);
    return r;
}

// Walks the tree below node depth first and returns the number of point elements; node itself is
// not tested. Adding up text lengths makes the walk read the content of each text node. For a root
// holding <point>12</point><point/> it returns 2 and adds 2 to text.
long CountPoints(const xc::DOMNode* node, std::size_t& text) {
    long points = 0;
    for (const xc::DOMNode* c = node->getFirstChild(); c; c = c->getNextSibling()) {
        if (c->getNodeType() == xc::DOMNode::TEXT_NODE) {
            text += xc::XMLString::stringLen(c->getNodeValue());
        } else if (c->getNodeType() == xc::DOMNode::ELEMENT_NODE) {
            if (xc::XMLString::equals(c->getNodeName(), u"point")) ++points;
            points += CountPoints(c, text);
        }
    }
    return points;
}

Result Xerces() {
    Result r;
    // The library's start-up is kept out of the measured time.
    platformxml::EnsureXerces();
    const auto start = std::chrono::steady_clock::now();
    xc::XercesDOMParser parser;
    xc::SecurityManager security;
    platformxml::ThrowingErrors errors;
    platformxml::Harden(parser, security, 10000, &errors);
    try {
        platformxml::ParseBytes(parser, g_packet.data(), g_packet.size(), u"bench.xml");
    } catch (...) {
        // The default result has ok false, so a parse that throws stops the benchmark in main.
        return r;
    }
    // The document still belongs to the parser, so it must not be released here, and the parser
    // has to outlive the serializing below.
    xc::DOMDocument* document = parser.getDocument();
    std::size_t text = 0;
    r.points = CountPoints(document->getDocumentElement(), text);
    xc::DOMImplementation* impl = xc::DOMImplementationRegistry::getDOMImplementation(u"LS");
    xc::DOMLSSerializer* serializer = static_cast<xc::DOMImplementationLS*>(impl)->createLSSerializer();
    xc::DOMLSOutput* output = static_cast<xc::DOMImplementationLS*>(impl)->createLSOutput();
    // The buffer starts at 1 MiB and grows as the output needs it.
    xc::MemBufFormatTarget target(1 << 20);
    output->setByteStream(&target);
    output->setEncoding(u"UTF-8");
    r.ok = serializer->write(document, output);
    r.outputBytes = static_cast<long>(target.getLen());
    // The output and the serializer are the caller's to release. The target is a local object and
    // cleans up after itself.
    output->release();
    serializer->release();
    // The parser and its tree are destroyed after this reading, just as the other side frees its
    // job after its own.
    r.seconds = Seconds(start);
    return r;
}

// Takes a copy, so the caller's order is kept. Five values give the third smallest; an even count
// gives the upper of the middle two. The list must not be empty.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Generates a text job, opens it through a temporary file because OpenTextJob reads from a path,
// and writes the job as XML into g_packet. None of this is timed.
bool MakePacket() {
    cadastral::test::JobGeneratorOptions o;
    o.seed = 7;
    o.lotsAcross = 140;
    o.lotsDeep = 140;
    o.linePointsLast = true;
    const std::string text = cadastral::test::JobGenerator(o).Generate();
    const std::string path = "/tmp/quillon-packet-bench.acs";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    cadastral::CadastralJob job;
    if (cadastral::InitJob(&job, kCapacity, nullptr, nullptr) != 0) return false;
    cadastral::ResetJobToDefaults(&job);
    const std::u16string win = win32::FromHostPath(path);
    std::u16string wkt;
    cadastral::ReadJobProjection(&job, win, wkt);
    bool ok = cadastral::OpenTextJob(&job, win, 0, nullptr) == 0;
    // The projection text is narrowed one character at a time, which keeps ASCII text as it is.
    _com_ptr_t<IHostSpatialReference> reference =
        host::ReferenceFromText(wkt.empty() ? std::string(kGrid) : std::string(wkt.begin(), wkt.end()));
    // A failed open leaves g_packet empty, but the job and the file are still cleaned up below.
    ok = ok && cadastral::PacketXmlBytes(&job, reference.GetInterfacePtr(), g_packet, nullptr) == S_OK;
    cadastral::FreeJob(&job);
    std::remove(path.c_str());
    return ok;
}

}  // namespace

int main() {
    if (!MakePacket()) {
        std::fprintf(stderr, "packet_bench: the packet could not be made\n");
        return 1;
    }
    std::vector<double> ours, anchor;
    Result lastOurs, lastAnchor;
    for (int round = 0; round < 5; ++round) {
        lastOurs = Ours();
        lastAnchor = Xerces();
        // The engine's used points must match the point elements in the tree. This shows that both
        // sides handled the whole packet, and the lower limit rules out a packet that came out too
        // small.
        if (!lastOurs.ok || !lastAnchor.ok || lastOurs.points != lastAnchor.points || lastOurs.points < 20000) {
            std::fprintf(stderr, "packet_bench: a side did not do the whole work (points %ld / %ld)\n", lastOurs.points,
                         lastAnchor.points);
            return 1;
        }
        ours.push_back(lastOurs.seconds);
        anchor.push_back(lastAnchor.seconds);
    }
    // The children come after the rounds and run each side once more, for the peak alone; the
    // printed times are the medians from above.
    const auto ourPeak = quillon_bench::InChild(&Ours);
    const auto anchorPeak = quillon_bench::InChild(&Xerces);
    if (!ourPeak.ran || !anchorPeak.ran) {
        std::fprintf(stderr, "packet_bench: a measuring child failed\n");
        return 1;
    }
    const double o = Median(ours), a = Median(anchor);
    // The packet size is in decimal megabytes, the peaks are in MiB.
    std::printf("packet of %ld points, %.1f MB\n", lastOurs.points, g_packet.size() / 1e6);
    std::printf("open and save      %8.3f s   peak %7.1f MiB\n", o, ourPeak.peakMiB);
    std::printf("Xerces parse, walk, serialize %8.3f s   peak %7.1f MiB\n", a, anchorPeak.peakMiB);
    // Here the engine's time is the divisor: 1.2 s for Xerces against 0.6 s prints 2.00, so more
    // than 1 means the engine was faster.
    std::printf("ratio (Xerces / ours) %.2f\n", a / o);
    return 0;
}
