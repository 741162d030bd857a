/*
 * Carries map service requests over HTTP on the loopback interface, with both the client and the
 * server side here. The client checks the address, encodes a RequestMessage, posts it through a
 * transport module loaded at run time and decodes the answer. The server decodes the same message
 * form, passes the request bytes to the MapService and wraps its result, optionally spoiling the
 * answer with a chosen fault. Both sides take their size limit from one process-wide setting
 * behind a lock. Reasons for failed requests are kept per handler and per thread.
 */
#include "platform/host/mapservice/Http.h"

#include <dlfcn.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/host/mapservice/Transport.h"

namespace mapservice {

namespace {

std::mutex& LimitLock() {
    static std::mutex m;
    return m;
}
// Call only with LimitLock held; the reference reaches the shared limits directly.
AnswerLimits& Limits() {
    static AnswerLimits l;
    return l;
}

// One string per thread, so requests on other threads don't overwrite the reason. LastRequestError
// returns a reference to it, which changes with the thread's next Send.
std::string& ThreadError() {
    thread_local std::string error;
    return error;
}

std::string Narrow(const Text& t) {
    std::string s;
    // Works per UTF-16 unit, so a character outside the BMP becomes two '?'. No such unit can turn
    // into a letter of an accepted host name.
    for (char16_t c : t) s += c < 0x80 ? static_cast<char>(c) : '?';
    return s;
}

// The transport module, loaded once from beside this library; null (and the
// reason in TransportError) when it cannot be.
struct LoadedTransport {
    const transport::Functions* functions = nullptr;
    std::string error;
};

// The static is initialised once, even when several threads arrive together. A failure is
// remembered too: later calls return the same reason and don't try again.
const LoadedTransport& Loaded() {
    static const LoadedTransport loaded = [] {
        LoadedTransport l;
        Dl_info self{};
        // Asks the loader which file holds a function of this library. With /opt/app/lib/libx.so
        // as the answer, the module is looked for at /opt/app/lib/libhost_http.so, whatever the
        // working directory.
        if (!dladdr(reinterpret_cast<void*>(&ParseLoopbackUrl), &self) || !self.dli_fname) {
            l.error = "the map-service library's folder is unknown";
            return l;
        }
        const std::string path =
            (std::filesystem::path(self.dli_fname).parent_path() / "libhost_http.so").string();
        // RTLD_NOW makes unresolved symbols fail here and not in the middle of a request;
        // RTLD_LOCAL keeps the module's symbols from serving other libraries. The handle isn't
        // closed, so the function pointers stay valid.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            // dlerror clears its message when read, so it is called once and the result kept.
            const char* why = dlerror();
            l.error = why ? why : path;
            return l;
        }
        using Entry = const transport::Functions* (*)();
        auto entry = reinterpret_cast<Entry>(dlsym(module, QUILLON_HTTP_TRANSPORT_ENTRY));
        // The assignment inside the test also catches an entry that returns null. A null functions
        // pointer is what callers test for failure.
        if (!entry || !(l.functions = entry())) l.error = path + " has no " QUILLON_HTTP_TRANSPORT_ENTRY;
        return l;
    }();
    return loaded;
}

const transport::Functions* Transport() { return Loaded().functions; }
const std::string& TransportError() { return Loaded().error; }

}  // namespace

void SetAnswerLimits(const AnswerLimits& limits) {
    std::lock_guard<std::mutex> guard(LimitLock());
    Limits() = limits;
}

AnswerLimits GetAnswerLimits() {
    std::lock_guard<std::mutex> guard(LimitLock());
    // Returns a copy made under the lock, so a request keeps one matching pair of limits even if
    // they are changed while it runs.
    return Limits();
}

const std::string& LastRequestError() { return ThreadError(); }

bool PropertySet::GetProperty(const Text& name, std::int32_t& out) const {
    auto it = m_values.find(name);
    if (it == m_values.end()) return false;
    out = it->second;
    return true;
}

// The first of several equal names wins. The -1 for a missing name may go straight into
// GetByteArray, which answers E_INVALIDARG; LoopbackServer::Answer relies on that.
int MessageParameters::Find(const Text& name) const {
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].first == name) return static_cast<int>(i);
    return -1;
}

HRESULT MessageParameters::GetByteArray(int index, std::vector<std::uint8_t>& out) const {
    if (index < 0 || index >= Count()) return E_INVALIDARG;
    out = m_items[static_cast<std::size_t>(index)].second;
    return S_OK;
}

// Writes name, namespace, parameter count, then name, length and bytes of each parameter. Decode
// reads the same sequence, so the two must change together.
std::vector<std::uint8_t> RequestMessage::Encode() const {
    wire::Writer w;
    w.Text(name);
    w.Text(xmlNamespace);
    w.VarUInt(static_cast<std::uint32_t>(m_parameters->m_items.size()));
    for (const auto& [n, bytes] : m_parameters->m_items) {
        w.Text(n);
        w.VarUInt(static_cast<std::uint32_t>(bytes.size()));
        w.Raw(bytes.data(), bytes.size());
    }
    return w.Bytes();
}

bool RequestMessage::Decode(const std::uint8_t* data, std::size_t size) {
    wire::Reader r(data, size);
    Text n, ns;
    std::uint32_t count = 0;
    // Two is the least number of bytes a parameter takes, one for its name and one for its length,
    // which bounds the count by the bytes at hand.
    if (!(r.Text(n) && r.Text(ns) && r.Count(count, 2))) return false;
    std::vector<std::pair<Text, std::vector<std::uint8_t>>> items;
    for (std::uint32_t i = 0; i < count; ++i) {
        Text pn;
        std::uint32_t length = 0;
        // The length comes from the message, so it is held against the remaining bytes before the
        // vector is built from that range.
        if (!(r.Text(pn) && r.VarUInt(length)) || length > r.Remaining()) return false;
        std::vector<std::uint8_t> bytes(r.Here(), r.Here() + length);
        r.Skip(length);
        items.emplace_back(std::move(pn), std::move(bytes));
    }
    if (!r.Ok() || !r.AtEnd()) return false;
    // Fields are replaced only after the bytes parsed exactly to their end; a refused message
    // leaves this one as it was.
    name = std::move(n);
    xmlNamespace = std::move(ns);
    m_parameters->m_items = std::move(items);
    return true;
}

bool ParseLoopbackUrl(const std::string& url, std::string& host, int& port, std::string& path) {
    const std::string scheme = "http://";
    if (url.compare(0, scheme.size(), scheme) != 0) return false;
    std::string rest = url.substr(scheme.size());
    std::size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    path = slash == std::string::npos ? "/" : rest.substr(slash);
    // Searches from the right because "[::1]:6080" has colons inside the host.
    std::size_t colon = authority.rfind(':');
    if (colon == std::string::npos || colon + 1 == authority.size()) return false;
    std::string h = authority.substr(0, colon), p = authority.substr(colon + 1);
    if (h != "127.0.0.1" && h != "localhost" && h != "[::1]") return false;
    // At most five digits keeps stoi within int, and digits alone keep it from throwing. The range
    // check after it then refuses 0 and 65536 to 99999.
    if (p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
    port = std::stoi(p);
    if (port <= 0 || port > 65535) return false;
    host = h == "[::1]" ? "::1" : h;
    return true;
}

HRESULT ServiceRequestHandler::Send(const Ref<RequestMessage>& message, const Text& url, Ref<RequestMessage>& response) {
    // Stores the reason in the handler and in the thread's slot, so both ways of asking agree.
    auto fail = [&](HRESULT hr, std::string why) {
        m_error = std::move(why);
        ThreadError() = m_error;
        return hr;
    };
    if (!message) return fail(E_POINTER, "no request message");
    std::string host, path;
    int port = 0;
    const std::string address = Narrow(url);
    // Comes before the transport is loaded or a connection opened, so any other address is refused
    // without network traffic.
    if (!ParseLoopbackUrl(address, host, port, path))
        return fail(E_ACCESSDENIED, "the service address \"" + address + "\" is not http:// on the loopback interface");

    AnswerLimits limits = GetAnswerLimits();
    std::int32_t timeout = 0;
    // The property can only shorten the wait: with a limit of 30000, a value of 5000 is taken,
    // while 60000, 0 or a negative one leaves 30000.
    if (m_properties && m_properties->GetProperty(u"HTTPTIMEOUT", timeout) && timeout > 0 && timeout < limits.timeoutMs)
        limits.timeoutMs = timeout;

    const transport::Functions* http = Transport();
    if (!http) return fail(E_FAIL, "the HTTP transport could not be loaded: " + TransportError());
    transport::Post post;
    post.host = host;
    post.port = port;
    post.path = path;
    const std::vector<std::uint8_t> body = message->Encode();
    post.body.assign(body.begin(), body.end());
    post.timeoutMs = limits.timeoutMs;
    post.maxBytes = limits.maxBytes;
    const transport::Answer got = http->send(post);
    using Outcome = transport::Answer::Outcome;
    // The outcome is sorted out before the status, which the transport fills in only for a
    // received answer.
    if (got.outcome == Outcome::kTooLarge)
        return fail(E_FAIL, "the answer exceeds " + std::to_string(limits.maxBytes) + " bytes");
    if (got.outcome == Outcome::kLate)
        return fail(E_FAIL, "no complete answer within " + std::to_string(limits.timeoutMs) + " ms");
    if (got.outcome == Outcome::kFailed) return fail(E_FAIL, "the request failed: " + got.error);
    if (got.status != 200) return fail(E_FAIL, "the service answered HTTP " + std::to_string(got.status));
    const std::string& answer = got.body;
    Ref<RequestMessage> decoded = hostgp::Make<RequestMessage>();
    if (!decoded->Decode(reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size()))
        return fail(E_FAIL, "the answer is truncated or malformed");
    // Set only on success, so the caller's response is untouched after a failure. Both error slots
    // are cleared to drop the reason of an earlier request.
    response = decoded;
    m_error.clear();
    ThreadError().clear();
    return S_OK;
}

LoopbackServer::LoopbackServer(std::shared_ptr<MapService> service) : m_service(std::move(service)) {
    const transport::Functions* http = Transport();
    if (!http) throw std::runtime_error("the HTTP transport could not be loaded: " + TransportError());
    // The handler captures this, so the object must stay at its address while serving. Requests
    // may arrive before serve returns, which is why m_service is set first.
    m_server.reset(http->serve([this](transport::Exchange& x) { Answer(x); }, GetAnswerLimits().maxBytes));
    if (!m_server) throw std::runtime_error("no free port on 127.0.0.1 to serve the map service");
    m_port = m_server->Port();
}

LoopbackServer::~LoopbackServer() = default;

void LoopbackServer::Answer(transport::Exchange& x) {
    // Numbers requests from 0 and includes those refused below, so a fault set from request 2
    // first strikes the third one.
    const int n = m_requests++;
    if (x.remoteAddr != "127.0.0.1" && x.remoteAddr != "::1") {
        x.status = 403;
        return;
    }
    const Fault fault = n >= m_faultFrom.load() ? m_fault.load() : Fault::kNone;
    if (fault == Fault::kError500) {
        x.status = 500;
        x.content = "internal error";
        x.contentType = "text/plain";
        return;
    }
    if (fault == Fault::kDelay) std::this_thread::sleep_for(std::chrono::milliseconds(m_delayMs.load()));
    RequestMessage in;
    // A body that doesn't decode, another message name or a missing requestData all end in 400
    // before the service is called.
    if (!in.Decode(reinterpret_cast<const std::uint8_t*>(x.body->data()), x.body->size()) ||
        in.name != u"ExecuteRequest") {
        x.status = 400;
        return;
    }
    std::vector<std::uint8_t> request;
    if (FAILED(in.Parameters()->GetByteArray(in.Parameters()->Find(u"requestData"), request))) {
        x.status = 400;
        return;
    }
    std::vector<std::uint8_t> result = m_service->Handle(request.data(), request.size());
    // Halves the service's bytes inside a message that still decodes, so the reader of the result
    // meets the cut. kCutBody below halves the encoded message instead, which makes Decode fail on
    // the client.
    if (fault == Fault::kCutResult) result.resize(result.size() / 2);
    if (fault == Fault::kOversize) result.resize(result.size() + m_oversize.load(), 0);
    RequestMessage out;
    out.name = u"ExecuteRequestResponse";
    out.xmlNamespace = in.xmlNamespace;
    out.Parameters()->AddByteArray(u"ExecuteRequestResult", std::move(result));
    std::vector<std::uint8_t> body = out.Encode();
    if (fault == Fault::kCutBody) body.resize(body.size() / 2);
    x.content.assign(body.begin(), body.end());
    x.contentType = "application/octet-stream";
}

std::string LoopbackServer::Url() const {
    std::string name;
    // Keeps ASCII letters and digits and turns the rest into '_', so "City Map 2" becomes
    // "City_Map_2" and the URL needs no escaping.
    for (char16_t c : m_service->MapName()) name += (c < 0x80 && std::isalnum(c)) ? static_cast<char>(c) : '_';
    return "http://127.0.0.1:" + std::to_string(m_port) + "/" + name + "/MapServer";
}

void LoopbackServer::SetFault(Fault fault, int fromRequest, int delayMs, std::size_t oversizeBytes) {
    m_faultFrom = fromRequest;
    m_delayMs = delayMs;
    m_oversize = oversizeBytes;
    // Stored last: a request that reads the new fault then finds the delay and extra size that
    // belong to it.
    m_fault = fault;
}

}  // namespace mapservice

// Gives other modules the getter and setter through an unmangled name, so they act on this
// library's one set of limits.
extern "C" const mapservice::AnswerLimitCalls* quillon_host_mapservice_answer_limits() {
    static const mapservice::AnswerLimitCalls calls{&mapservice::GetAnswerLimits, &mapservice::SetAnswerLimits};
    return &calls;
}
