#include "testhost/test_host.hpp"

#include <httplib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <new>
#include <utility>

#include "carrier/call_body.hpp"
#include "carrier/call_order.hpp"
#include "carrier/content_type.hpp"
#include "carrier/file_cache.hpp"
#include "carrier/local_file.hpp"
#include "storage/ascii_case.hpp"
#include "testhost/raw_header_server.hpp"

namespace vr {

namespace {

bool same_secret(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// The value of one cookie in a Cookie header, or "".
std::string cookie_value(const std::string& header, const std::string& name) {
    std::size_t pos = 0;
    while (pos < header.size()) {
        std::size_t end = header.find(';', pos);
        if (end == std::string::npos) end = header.size();
        std::string part = header.substr(pos, end - pos);
        const auto first = part.find_first_not_of(' ');
        part = first == std::string::npos ? "" : part.substr(first);
        if (part.rfind(name + "=", 0) == 0) return part.substr(name.size() + 1);
        pos = end + 1;
    }
    return "";
}

void reject(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    res.set_content(text, "text/plain; charset=utf-8");
}

// The answer's text becomes the response's body as it is, without a copy.
void set_body(httplib::Response& res, std::string&& body, const char* content_type) {
    res.body = std::move(body);
    res.headers.erase("Content-Type");
    res.set_header("Content-Type", content_type);
}

void answer(httplib::Response& res, Reply reply) {
    res.status = reply_status(reply);
    set_body(res, std::move(reply.body), reply.ok ? "application/json" : "text/plain; charset=utf-8");
}

enum class BodyRead { whole, unreadable, too_large, out_of_memory };

// The whole body of a request, read by its handler (null: the request has
// none). However it was sent, a body stops at the size limit (httplib holds
// one of declared length to it, not a chunked one) and at the memory there
// is for it.
BodyRead read_body(const httplib::ContentReader* read, CallBody& body) {
    if (!read) return BodyRead::whole;
    BodyRead end = BodyRead::whole;
    const bool whole = (*read)([&](const char* data, std::size_t length) {
        if (length > kCallBodyLimit - body_size(body)) end = BodyRead::too_large;
        else if (!append_to_body(body, data, length)) end = BodyRead::out_of_memory;
        return end == BodyRead::whole;
    });
    if (whole) return BodyRead::whole;
    return end == BodyRead::whole ? BodyRead::unreadable : end;
}

// A body that was not read to its end: its rest would be taken for the next
// request, so the connection closes once it is answered. (httplib refuses a
// declared length past the limit itself; it is answered with the same text.)
void refuse_unread_body(httplib::Response& res, BodyRead end, CallBody& body) {
    body = std::string(); // may be what used up the memory
    if (end == BodyRead::too_large || res.status == kCallBodyTooLargeStatus) {
        reject(res, kCallBodyTooLargeStatus, std::string(kCallBodyTooLarge));
    } else if (end == BodyRead::out_of_memory) {
        reject(res, kCallBodyOutOfMemoryStatus, std::string(kCallBodyOutOfMemory));
    } else {
        reject(res, 400, "Unreadable request body");
    }
    RawHeaderServer::close_after_answer(res);
}

// A call's place in the order, dropped unless the call was handed over, so
// that a call that fails before then holds nobody up.
struct Place {
    CallOrder& order;
    std::uint64_t number;
    bool handed = false;
    ~Place() {
        if (!handed) order.drop(number);
    }
    void hand_on(std::function<void()> deliver) {
        handed = true;
        order.ready(number, std::move(deliver));
    }
};

// Runs one call and waits for its answer; other requests go on meanwhile on
// the server's other threads.
Reply call_and_wait(const std::function<void(Responder)>& start) {
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    start([promise](Reply reply) { promise->set_value(std::move(reply)); });
    return future.get();
}

} // namespace

struct TestHost::Impl {
    const FileTable& files;
    Dispatcher dispatcher;
    std::string token;
    RawHeaderServer server;
    FileCache cache;
    CallOrder order;
    int port = -1;

    std::string cookie_name() const { return "vistaroam_token_" + std::to_string(port); }

    bool host_allowed(const httplib::Request& req) const {
        const std::string host = req.get_header_value("Host");
        const std::string p = std::to_string(port);
        if (host != "127.0.0.1:" + p && host != "localhost:" + p) return false;
        return !req.has_header("Origin") || req.get_header_value("Origin") == "http://" + host;
    }

    bool token_ok(const httplib::Request& req) const {
        if (req.has_header("x-vistaroam-token")) return same_secret(req.get_header_value("x-vistaroam-token"), token);
        if (req.method == "GET" && req.has_param("token") && same_secret(req.get_param_value("token"), token)) {
            return true;
        }
        return same_secret(cookie_value(req.get_header_value("Cookie"), cookie_name()), token);
    }

    void serve_file(const httplib::Request& req, httplib::Response& res) {
        const std::string path = req.path == "/" ? "/index.html" : req.path;
        const FileEntry* entry = files.find(path);
        if (!entry) return reject(res, 404, "Not found: " + path);
        auto content = cache.get(*entry);
        if (!content) return reject(res, 500, "Corrupt bundled file: " + path);
        if (req.has_param("token")) {
            res.set_header("Set-Cookie", cookie_name() + "=" + token + "; Path=/; HttpOnly; SameSite=Strict");
        }
        res.set_header("Cache-Control", "no-cache");
        res.set_content(*content, std::string(content_type_for(path)).c_str());
    }

    void serve_local(const httplib::Request& req, httplib::Response& res) {
        // The raw target keeps the path's escapes (httplib decodes req.path).
        std::string target = req.target.substr(0, req.target.find('?'));
        constexpr std::string_view prefix = "/local/";
        const std::string range = req.get_header_value("Range");
        LocalFileAnswer file = read_local_file(std::string_view(target).substr(prefix.size()),
                                               req.has_header("Range") ? &range : nullptr);
        res.status = file.status;
        // The answer is already the requested part: keep httplib from
        // cutting it a second time by the same Range header.
        const_cast<httplib::Request&>(req).ranges.clear();
        for (const auto& [name, value] : file.headers) {
            if (name != "Content-Type") res.set_header(name.c_str(), value);
        }
        const auto type = file.headers.count("Content-Type") ? file.headers["Content-Type"] : "application/octet-stream";
        if (!file.budgetShare) return res.set_content(std::move(file.body), type.c_str());
        // A large body keeps its share of the read budget until it has been
        // sent, so that slow readers cannot pile up bodies past the budget.
        auto held = std::make_shared<LocalFileAnswer>(std::move(file));
        res.set_content_provider(held->body.size(), type, [held](std::size_t offset, std::size_t length,
                                                                 httplib::DataSink& sink) {
            constexpr std::size_t kPiece = 1u << 20;
            return sink.write(held->body.data() + offset, std::min(length, kPiece));
        });
    }

    // Calls reach the dispatcher in the order their requests arrived, each
    // parsed on its own thread; the answers come back as the calls finish.
    void serve_call(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* read) {
        Place place{order, order.arrive()};
        ChannelCall call;
        call.content_type = req.get_header_value("Content-Type");
        call.body = empty_body_for(call.content_type);
        if (const BodyRead end = read_body(read, call.body); end != BodyRead::whole) {
            return refuse_unread_body(res, end, call.body);
        }
        call.name = req.matches[1];
        // The server keeps the header values as sent (still percent-encoded,
        // empty ones included): the command core decodes them once.
        for (const auto& [name, value] : req.headers) call.headers[storage::ascii_lower(name)] = value;
        answer(res, call_and_wait([&](Responder respond) {
            // The handler waits for the answer, so `call` outlives the hand-over.
            place.hand_on([&, respond] { deliver_call(dispatcher, std::move(call), respond); });
        }));
    }

    void serve_message(const httplib::Request&, httplib::Response& res, const httplib::ContentReader* read) {
        Place place{order, order.arrive()};
        CallBody body = std::string();
        if (const BodyRead end = read_body(read, body); end != BodyRead::whole) {
            return refuse_unread_body(res, end, body);
        }
        auto promise = std::make_shared<std::promise<std::string>>();
        auto future = promise->get_future();
        place.hand_on([&, promise] {
            deliver_message(dispatcher, std::get<std::string>(body),
                            [promise](std::string json) { promise->set_value(std::move(json)); });
        });
        set_body(res, future.get(), "application/json");
    }
};

TestHost::TestHost(const FileTable& files, Dispatcher dispatcher, std::string token)
    : impl_(new Impl{files, std::move(dispatcher), std::move(token), {}, FileCache{}, {}, -1}) {
    Impl& s = *impl_;
    s.server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    s.server.set_payload_max_length(kCallBodyLimit);
    s.server.set_tcp_nodelay(true);
    // Whatever a handler lets escape is answered with a text, and the
    // connection closes: the request's body may be half read.
    s.server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr failure) {
        res.status = 500;
        try {
            RawHeaderServer::close_after_answer(res);
            try {
                std::rethrow_exception(failure);
            } catch (const std::bad_alloc&) {
                reject(res, 500, kAnswerOutOfMemoryText);
            } catch (...) {
                reject(res, 500, "The test host failed to answer the request");
            }
        } catch (...) {
        }
    });
    s.server.set_pre_routing_handler([&s](const httplib::Request& req, httplib::Response& res) {
        // On loopback, compressing answers only costs time (brotli at its
        // highest quality takes seconds for the CesiumJS script), and this
        // httplib has no switch for it: the request simply stops asking.
        const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
        if (!s.host_allowed(req)) {
            reject(res, 403, "Forbidden host or origin");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (!s.token_ok(req)) {
            reject(res, 403, "Missing or wrong token");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // The command routes read their bodies themselves, after taking their
    // turn; httplib routes a request without a body to the plain handlers.
    s.server.Post(R"(/ipc/([^/]+))",
                  [&s](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
                      s.serve_call(req, res, &read);
                  });
    s.server.Post(R"(/ipc/([^/]+))",
                  [&s](const httplib::Request& req, httplib::Response& res) { s.serve_call(req, res, nullptr); });
    s.server.Post("/ipc-message",
                  [&s](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
                      s.serve_message(req, res, &read);
                  });
    s.server.Post("/ipc-message",
                  [&s](const httplib::Request& req, httplib::Response& res) { s.serve_message(req, res, nullptr); });
    s.server.Get(R"(/local/.*)", [&s](const httplib::Request& req, httplib::Response& res) { s.serve_local(req, res); });
    s.server.Get(R"(/.*)", [&s](const httplib::Request& req, httplib::Response& res) { s.serve_file(req, res); });
}

TestHost::~TestHost() { stop(); }

int TestHost::bind(int port) {
    if (port == 0) {
        impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
    } else {
        impl_->port = impl_->server.bind_to_port("127.0.0.1", port) ? port : -1;
    }
    return impl_->port;
}

bool TestHost::serve() { return impl_->server.listen_after_bind(); }

void TestHost::stop() { impl_->server.stop(); }

std::string TestHost::start_url() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + "/?token=" + impl_->token;
}

} // namespace vr
