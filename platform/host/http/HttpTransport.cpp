// The map service's HTTP transport over cpp-httplib (see
// platform/host/mapservice/Transport.h).
#include <httplib.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/host/mapservice/Transport.h"

namespace {

using namespace mapservice::transport;

Answer Send(const Post& post) {
    httplib::Client client(post.host, post.port);
    client.set_tcp_nodelay(true);
    // Splits milliseconds into the seconds and microseconds httplib takes: 2500 gives 2 and
    // 500000.
    const auto seconds = post.timeoutMs / 1000, micros = (post.timeoutMs % 1000) * 1000;
    client.set_connection_timeout(seconds, micros);
    client.set_read_timeout(seconds, micros);
    client.set_write_timeout(seconds, micros);

    httplib::Request req;
    req.method = "POST";
    req.path = post.path;
    req.body = post.body;
    req.set_header("Content-Type", "application/octet-stream");
    Answer answer;
    bool tooLarge = false, late = false;
    // The read timeout starts anew with each read, so a body trickling in could outlast it many
    // times over; the receiver checks this deadline for the exchange as a whole.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(post.timeoutMs);
    req.content_receiver = [&](const char* data, std::size_t length, std::uint64_t, std::uint64_t) {
        // Checked before appending, so the body kept never exceeds maxBytes. Returning false makes
        // httplib abandon the transfer.
        if (answer.body.size() + length > post.maxBytes) {
            tooLarge = true;
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            late = true;
            return false;
        }
        answer.body.append(data, length);
        return true;
    };
    httplib::Response res;
    httplib::Error error = httplib::Error::Success;
    const bool sent = client.send(req, res, error);
    // A transfer stopped by the receiver also comes back as not sent, so the two flags are tested
    // first; otherwise both cases would be reported as kFailed.
    if (tooLarge) {
        answer.outcome = Answer::Outcome::kTooLarge;
    } else if (late || error == httplib::Error::Read || error == httplib::Error::ConnectionTimeout) {
        answer.outcome = Answer::Outcome::kLate;
    } else if (!sent) {
        answer.outcome = Answer::Outcome::kFailed;
        answer.error = httplib::to_string(error);
    } else {
        answer.outcome = Answer::Outcome::kReceived;
        answer.status = res.status;
    }
    return answer;
}

class LoopbackServer final : public Server {
public:
    LoopbackServer(std::function<void(Exchange&)> handler, std::size_t maxPayload) : m_handler(std::move(handler)) {
        m_server.set_payload_max_length(maxPayload);
        m_server.set_tcp_nodelay(true);
        m_server.Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            Exchange exchange;
            exchange.remoteAddr = req.remote_addr;
            // Points into the httplib request, so it is valid only while the handler runs.
            exchange.body = &req.body;
            m_handler(exchange);
            res.status = exchange.status;
            if (!exchange.content.empty() || !exchange.contentType.empty())
                res.set_content(exchange.content, exchange.contentType);
        });
        // Binding happens before the thread starts, so Port() is final when the constructor
        // returns. Without a positive port no thread is started.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port > 0) m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~LoopbackServer() override {
        m_server.stop();
        // Destroying a joinable std::thread terminates the process, and the thread uses m_server
        // and m_handler, so it must end before the members go.
        if (m_thread.joinable()) m_thread.join();
    }
    int Port() const override { return m_port; }

private:
    std::function<void(Exchange&)> m_handler;
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

// The caller owns the server returned and ends it by deleting it. When binding failed, the
// unique_ptr destroys the object and the result is null.
Server* Serve(std::function<void(Exchange&)> handler, std::size_t maxPayload) {
    auto server = std::make_unique<LoopbackServer>(std::move(handler), maxPayload);
    return server->Port() > 0 ? server.release() : nullptr;
}

constexpr Functions kFunctions{&Send, &Serve};

}  // namespace

// C linkage and default visibility keep the name findable with dlsym. The table is static, so the
// pointer holds as long as the module stays loaded.
extern "C" __attribute__((visibility("default"))) const Functions* QuillonHttpTransport() { return &kFunctions; }
