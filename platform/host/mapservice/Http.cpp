#include "platform/host/mapservice/Http.h"

#include <httplib.h>

#include <chrono>
#include <mutex>

namespace mapservice {

namespace {

std::mutex& LimitLock() {
    static std::mutex m;
    return m;
}
AnswerLimits& Limits() {
    static AnswerLimits l;
    return l;
}

std::string& ThreadError() {
    thread_local std::string error;
    return error;
}

std::string Narrow(const Text& t) {
    std::string s;
    for (char16_t c : t) s += c < 0x80 ? static_cast<char>(c) : '?';
    return s;
}

}  // namespace

void SetAnswerLimits(const AnswerLimits& limits) {
    std::lock_guard<std::mutex> guard(LimitLock());
    Limits() = limits;
}

AnswerLimits GetAnswerLimits() {
    std::lock_guard<std::mutex> guard(LimitLock());
    return Limits();
}

const std::string& LastRequestError() { return ThreadError(); }

bool PropertySet::GetProperty(const Text& name, std::int32_t& out) const {
    auto it = m_values.find(name);
    if (it == m_values.end()) return false;
    out = it->second;
    return true;
}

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
    if (!(r.Text(n) && r.Text(ns) && r.Count(count, 2))) return false;
    std::vector<std::pair<Text, std::vector<std::uint8_t>>> items;
    for (std::uint32_t i = 0; i < count; ++i) {
        Text pn;
        std::uint32_t length = 0;
        if (!(r.Text(pn) && r.VarUInt(length)) || length > r.Remaining()) return false;
        std::vector<std::uint8_t> bytes(r.Here(), r.Here() + length);
        r.Skip(length);
        items.emplace_back(std::move(pn), std::move(bytes));
    }
    if (!r.Ok() || !r.AtEnd()) return false;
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
    std::size_t colon = authority.rfind(':');
    if (colon == std::string::npos || colon + 1 == authority.size()) return false;
    std::string h = authority.substr(0, colon), p = authority.substr(colon + 1);
    if (h != "127.0.0.1" && h != "localhost" && h != "[::1]") return false;
    if (p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
    port = std::stoi(p);
    if (port <= 0 || port > 65535) return false;
    host = h == "[::1]" ? "::1" : h;
    return true;
}

HRESULT ServiceRequestHandler::Send(const Ref<RequestMessage>& message, const Text& url, Ref<RequestMessage>& response) {
    auto fail = [&](HRESULT hr, std::string why) {
        m_error = std::move(why);
        ThreadError() = m_error;
        return hr;
    };
    if (!message) return fail(E_POINTER, "no request message");
    std::string host, path;
    int port = 0;
    const std::string address = Narrow(url);
    if (!ParseLoopbackUrl(address, host, port, path))
        return fail(E_ACCESSDENIED, "the service address \"" + address + "\" is not http:// on the loopback interface");

    AnswerLimits limits = GetAnswerLimits();
    std::int32_t timeout = 0;
    if (m_properties && m_properties->GetProperty(u"HTTPTIMEOUT", timeout) && timeout > 0 && timeout < limits.timeoutMs)
        limits.timeoutMs = timeout;

    httplib::Client client(host, port);
    client.set_tcp_nodelay(true);
    const auto seconds = limits.timeoutMs / 1000, micros = (limits.timeoutMs % 1000) * 1000;
    client.set_connection_timeout(seconds, micros);
    client.set_read_timeout(seconds, micros);
    client.set_write_timeout(seconds, micros);

    httplib::Request req;
    req.method = "POST";
    req.path = path;
    const std::vector<std::uint8_t> body = message->Encode();
    req.body.assign(body.begin(), body.end());
    req.set_header("Content-Type", "application/octet-stream");
    std::string answer;
    bool tooLarge = false, late = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.timeoutMs);
    req.content_receiver = [&](const char* data, std::size_t length, std::uint64_t, std::uint64_t) {
        if (answer.size() + length > limits.maxBytes) {
            tooLarge = true;
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            late = true;
            return false;
        }
        answer.append(data, length);
        return true;
    };
    httplib::Response res;
    httplib::Error error = httplib::Error::Success;
    const bool sent = client.send(req, res, error);
    if (tooLarge) return fail(E_FAIL, "the answer exceeds " + std::to_string(limits.maxBytes) + " bytes");
    if (late || error == httplib::Error::Read || error == httplib::Error::ConnectionTimeout)
        return fail(E_FAIL, "no complete answer within " + std::to_string(limits.timeoutMs) + " ms");
    if (!sent) return fail(E_FAIL, "the request failed: " + httplib::to_string(error));
    if (res.status != 200) return fail(E_FAIL, "the service answered HTTP " + std::to_string(res.status));
    Ref<RequestMessage> decoded = hostgp::Make<RequestMessage>();
    if (!decoded->Decode(reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size()))
        return fail(E_FAIL, "the answer is truncated or malformed");
    response = decoded;
    m_error.clear();
    ThreadError().clear();
    return S_OK;
}

LoopbackServer::LoopbackServer(std::shared_ptr<MapService> service)
    : m_service(std::move(service)), m_server(std::make_unique<httplib::Server>()) {
    m_server->set_payload_max_length(GetAnswerLimits().maxBytes);
    m_server->set_tcp_nodelay(true);
    m_server->Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        const int n = m_requests++;
        if (req.remote_addr != "127.0.0.1" && req.remote_addr != "::1") {
            res.status = 403;
            return;
        }
        const Fault fault = n >= m_faultFrom.load() ? m_fault.load() : Fault::kNone;
        if (fault == Fault::kError500) {
            res.status = 500;
            res.set_content("internal error", "text/plain");
            return;
        }
        if (fault == Fault::kDelay) std::this_thread::sleep_for(std::chrono::milliseconds(m_delayMs.load()));
        RequestMessage in;
        if (!in.Decode(reinterpret_cast<const std::uint8_t*>(req.body.data()), req.body.size()) ||
            in.name != u"ExecuteRequest") {
            res.status = 400;
            return;
        }
        std::vector<std::uint8_t> request;
        if (FAILED(in.Parameters()->GetByteArray(in.Parameters()->Find(u"requestData"), request))) {
            res.status = 400;
            return;
        }
        std::vector<std::uint8_t> result = m_service->Handle(request.data(), request.size());
        if (fault == Fault::kCutResult) result.resize(result.size() / 2);
        if (fault == Fault::kOversize) result.resize(result.size() + m_oversize.load(), 0);
        RequestMessage out;
        out.name = u"ExecuteRequestResponse";
        out.xmlNamespace = in.xmlNamespace;
        out.Parameters()->AddByteArray(u"ExecuteRequestResult", std::move(result));
        std::vector<std::uint8_t> body = out.Encode();
        if (fault == Fault::kCutBody) body.resize(body.size() / 2);
        res.set_content(std::string(body.begin(), body.end()), "application/octet-stream");
    });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
}

LoopbackServer::~LoopbackServer() {
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

std::string LoopbackServer::Url() const {
    std::string name;
    for (char16_t c : m_service->MapName()) name += (c < 0x80 && std::isalnum(c)) ? static_cast<char>(c) : '_';
    return "http://127.0.0.1:" + std::to_string(m_port) + "/" + name + "/MapServer";
}

void LoopbackServer::SetFault(Fault fault, int fromRequest, int delayMs, std::size_t oversizeBytes) {
    m_faultFrom = fromRequest;
    m_delayMs = delayMs;
    m_oversize = oversizeBytes;
    m_fault = fault;
}

}  // namespace mapservice
