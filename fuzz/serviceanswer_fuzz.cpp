// The answers a service client reads: u8 picks the reader of the rest, 0 a
// web request message, 1 a service description, 2 an edits answer, 3 a
// service address. A decoded message must encode to a message that decodes
// the same.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzTarget.h"
#include "gptools/ServiceCache/MapServiceRequest.h"
#include "platform/host/mapservice/Http.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Message(const std::uint8_t* data, std::size_t size) {
    mapservice::RequestMessage m;
    if (!m.Decode(data, size)) return;
    const Bytes again = m.Encode();
    mapservice::RequestMessage n;
    if (!n.Decode(again.data(), again.size()) || n.name != m.name || n.xmlNamespace != m.xmlNamespace ||
        n.Parameters()->Count() != m.Parameters()->Count() || n.Encode() != again)
        std::abort();
}

void Description(const std::uint8_t* data, std::size_t size) {
    mapservice::Described d;
    mapservice::ReadDescription(data, size, d);
}

void Edits(const std::uint8_t* data, std::size_t size) {
    gmsc::EditsResponse r;
    gmsc::ParseEditsResponse(Bytes(data, data + size), r);
}

void Address(const std::uint8_t* data, std::size_t size) {
    std::string host, path;
    int port = 0;
    if (!mapservice::ParseLoopbackUrl(std::string(data, data + size), host, port, path)) return;
    if (port < 1 || port > 65535 || (host != "127.0.0.1" && host != "localhost" && host != "::1")) std::abort();
}

void Put(fuzz::SeedWriter& w, std::uint8_t reader, const Bytes& bytes) {
    Bytes b(bytes.size() + 1, reader);
    std::copy(bytes.begin(), bytes.end(), b.begin() + 1);
    w.Put("serviceanswer", b);
}

}  // namespace

QUILLON_FUZZ_TARGET(serviceanswer) {
    if (!size) return 0;
    static void (*const readers[])(const std::uint8_t*, std::size_t) = {Message, Description, Edits, Address};
    readers[data[0] % 4](data + 1, size - 1);
    return 0;
}

QUILLON_FUZZ_SEEDS(serviceanswer) {
    mapservice::MapService service(QUILLON_TEST_DATA_DIR "/mapservice");
    // The loopback exchange: the request and the answer as the server
    // writes them.
    mapservice::RequestMessage request;
    request.name = u"ExecuteRequest";
    request.xmlNamespace = u"http://quillon.invalid/mapservice/mobile";
    request.Parameters()->AddByteArray(u"requestData", {0});
    Put(w, 0, request.Encode());
    mapservice::RequestMessage answer;
    answer.name = u"ExecuteRequestResponse";
    answer.xmlNamespace = request.xmlNamespace;
    answer.Parameters()->AddByteArray(u"ExecuteRequestResult", service.Description());
    answer.Parameters()->AddByteArray(u"other", {});
    Put(w, 0, answer.Encode());

    Put(w, 1, service.Description());

    // An edits answer with one of each entry.
    mapservice::wire::Writer edits;
    edits.I32(0);
    edits.U16(0);
    edits.I32(1);
    edits.Text(u"{00000000-0000-0000-0000-000000000001}");
    edits.Text(u"7");
    edits.I32(1);
    edits.Text(u"{00000000-0000-0000-0000-000000000002}");
    edits.I32(1);
    edits.Text(u"{00000000-0000-0000-0000-000000000003}");
    edits.I32(12);
    Put(w, 2, edits.Bytes());
    // The service's own answer to an edits request.
    gmsc::EditsRequest ask(service.Checksum(), 0, "", {"NAME"}, "Shape");
    ask.EndIdentifiers();
    Put(w, 2, service.Handle(ask.Writer().Data(), ask.Writer().Size()));

    for (const char* url : {"http://127.0.0.1:8080/Ontario/MapServer", "http://[::1]:65535/", "http://localhost:1/x"})
        Put(w, 3, Bytes(url, url + std::char_traits<char>::length(url)));
}
