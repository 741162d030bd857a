// The web-service form of the binary requests: a request message (operation
// name, XML namespace, named byte-array parameters) sent by HTTP POST to a
// service address, and a server that answers "ExecuteRequest" for a map
// service. Both sides work on the loopback interface only.
//
// Message body (coding: Wire.h):
//   text    operation name
//   text    namespace
//   varuint parameter count, then per parameter: text name, varuint byte
//           count, the bytes
// The response body has the same layout; its operation name is the request's
// with "Response" appended.
#pragma once

#pragma GCC visibility push(default)

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/host/mapservice/ServiceObjects.h"

namespace mapservice::transport {
class Server;
struct Exchange;
}  // namespace mapservice::transport

namespace mapservice {

// Bounds of every answer the client takes: the time allowed (the smaller of
// this and the handler's "HTTPTIMEOUT" in milliseconds) and its size.
struct AnswerLimits {
    int timeoutMs = 30000;
    std::size_t maxBytes = 64u << 20;
};
void SetAnswerLimits(const AnswerLimits& limits);
AnswerLimits GetAnswerLimits();
struct AnswerLimitCalls {
    AnswerLimits (*get)();
    void (*set)(const AnswerLimits& limits);
};

class PropertySet : public Object {
public:
    void SetProperty(const Text& name, std::int32_t value) { m_values[name] = value; }
    bool GetProperty(const Text& name, std::int32_t& out) const;

private:
    std::map<Text, std::int32_t> m_values;
};

class MessageParameters : public Object {
public:
    void AddByteArray(const Text& name, std::vector<std::uint8_t> bytes) {
        m_items.emplace_back(name, std::move(bytes));
    }
    // Index of the first parameter of that name; -1 when none.
    int Find(const Text& name) const;
    // E_INVALIDARG for an index outside the list.
    HRESULT GetByteArray(int index, std::vector<std::uint8_t>& out) const;
    int Count() const { return static_cast<int>(m_items.size()); }

private:
    friend class RequestMessage;
    std::vector<std::pair<Text, std::vector<std::uint8_t>>> m_items;
};

class RequestMessage : public Object {
public:
    RequestMessage() : m_parameters(hostgp::Make<MessageParameters>()) {}
    Text name, xmlNamespace;
    const Ref<MessageParameters>& Parameters() const { return m_parameters; }
    std::vector<std::uint8_t> Encode() const;
    // False for a body that does not parse completely.
    bool Decode(const std::uint8_t* data, std::size_t size);

private:
    Ref<MessageParameters> m_parameters;
};

// Whether a service address is http:// to 127.0.0.1, localhost or [::1]
// with a port; host, port and path are filled then.
bool ParseLoopbackUrl(const std::string& url, std::string& host, int& port, std::string& path);

class ServiceRequestHandler : public Object {
public:
    void SetProperties(const Ref<PropertySet>& properties) { m_properties = properties; }
    Ref<RequestMessage> CreateRequestMessage() const { return hostgp::Make<RequestMessage>(); }
    // S_OK and the decoded answer, or a failure with LastError() saying why:
    // E_ACCESSDENIED for an address off the loopback interface, E_FAIL for
    // no connection, a timeout, an HTTP status other than 200, an answer
    // over the size limit or one that does not parse.
    HRESULT Send(const Ref<RequestMessage>& message, const Text& url, Ref<RequestMessage>& response);
    const std::string& LastError() const { return m_error; }

private:
    Ref<PropertySet> m_properties;
    std::string m_error;
};

// The reason of the last failed web request on this thread (empty when the
// last one succeeded).
const std::string& LastRequestError();

// Serves one map service's "ExecuteRequest" on 127.0.0.1 at a free port
// from a thread of its own until destroyed. Throws std::runtime_error when
// the transport cannot be loaded or no port is free.
class LoopbackServer {
public:
    // Faults for tests, applied to every request from the given one on.
    enum class Fault { kNone, kDelay, kCutBody, kCutResult, kError500, kOversize };
    explicit LoopbackServer(std::shared_ptr<MapService> service);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // "http://127.0.0.1:<port>/<map name>/MapServer".
    std::string Url() const;
    void SetFault(Fault fault, int fromRequest = 0, int delayMs = 0, std::size_t oversizeBytes = 0);
    int RequestCount() const { return m_requests.load(); }

private:
    void Answer(transport::Exchange& exchange);

    std::shared_ptr<MapService> m_service;
    int m_port = 0;
    std::atomic<int> m_requests{0};
    std::atomic<Fault> m_fault{Fault::kNone};
    std::atomic<int> m_faultFrom{0}, m_delayMs{0};
    std::atomic<std::size_t> m_oversize{0};
    std::unique_ptr<transport::Server> m_server;  // last: stopped before the rest goes
};

}  // namespace mapservice

// GetAnswerLimits and SetAnswerLimits by a C name, for a caller that reaches
// this library through a handle the loader gave it (dlsym) rather than by
// linking it.
extern "C" const mapservice::AnswerLimitCalls* quillon_host_mapservice_answer_limits();

#pragma GCC visibility pop
