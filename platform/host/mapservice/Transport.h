// The HTTP transport of the web-service requests. It lives in a module of
// its own (platform/host/http), loaded on the first request sent or served:
// its HTTP library sets up TLS as it loads, which a process that never
// contacts a service has no use for.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace mapservice::transport {

// One POST of `body` to host:port/path; the answer's body is taken up to
// maxBytes and within timeoutMs.
struct Post {
    std::string host;
    int port = 0;
    std::string path;
    std::string body;
    int timeoutMs = 0;
    std::size_t maxBytes = 0;
};

struct Answer {
    enum class Outcome { kReceived, kTooLarge, kLate, kFailed };
    Outcome outcome = Outcome::kFailed;
    int status = 0;  // kReceived: the HTTP status
    std::string body;
    std::string error;  // kFailed: why
};

// A request received by a server; the handler fills in the response.
struct Exchange {
    std::string remoteAddr;
    const std::string* body = nullptr;
    int status = 200;
    std::string content, contentType;
};

// Serves POST requests to any path on 127.0.0.1 from a thread of its own;
// destroying it stops the server and joins the thread.
class Server {
public:
    virtual ~Server() = default;
    virtual int Port() const = 0;
};

struct Functions {
    Answer (*send)(const Post& post);
    // Bound at a free port; null when no port could be bound. Bodies over
    // maxPayload are refused.
    Server* (*serve)(std::function<void(Exchange&)> handler, std::size_t maxPayload);
};

}  // namespace mapservice::transport

// The module's one export.
extern "C" const mapservice::transport::Functions* QuillonHttpTransport();
#define QUILLON_HTTP_TRANSPORT_ENTRY "QuillonHttpTransport"
