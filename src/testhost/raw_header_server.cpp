#include "testhost/raw_header_server.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace vr {

namespace {

bool wait_for(socket_t sock, short events, int timeout_ms) {
    pollfd fd{sock, events, 0};
    int n;
    do {
        n = ::poll(&fd, 1, timeout_ms);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

int to_ms(time_t sec, time_t usec) { return static_cast<int>(sec * 1000 + usec / 1000); }

void address_of(const sockaddr_storage& addr, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(addr);
        ::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
        port = ntohs(in.sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(addr);
        ::inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
        port = ntohs(in6.sin6_port);
    }
    ip = text;
}

// A socket stream that reads a request's head ahead of httplib: it learns
// where the head ends (and keeps it), and refuses one that outgrows its
// limits before httplib, which grows a line until it ends, reads any of it.
// The bytes read ahead are handed out first, the head and then the start of
// the body; large body reads then go straight to the socket.
class ReadAheadStream final : public httplib::Stream {
public:
    ReadAheadStream(socket_t sock, int read_ms, int write_ms) : sock_(sock), read_ms_(read_ms), write_ms_(write_ms) {}

    bool is_readable() const override { return pos_ < buffer_.size() || wait_for(sock_, POLLIN, read_ms_); }
    bool is_writable() const override { return wait_for(sock_, POLLOUT, write_ms_); }

    ssize_t read(char* ptr, size_t size) override {
        if (size == 0) return 0;
        if (pos_ == buffer_.size()) {
            if (!wait_for(sock_, POLLIN, read_ms_)) return -1;
            if (size >= kReadStep) return receive(ptr, size); // large body reads skip the buffer
            if (!fill()) return last_read_;
        }
        const size_t n = std::min(size, buffer_.size() - pos_);
        std::memcpy(ptr, buffer_.data() + pos_, n);
        pos_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        ssize_t n;
        do {
            n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) address_of(addr, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) address_of(addr, ip, port);
    }
    socket_t socket() const override { return sock_; }

    bool has_buffered_bytes() const { return pos_ < buffer_.size(); }

    // Reads until the next request's head has ended (its text is then
    // head()), or has outgrown a limit. A head cut short by the peer or by
    // the read timeout is left to httplib, which reads what came of it.
    HeadEnd read_head() {
        head_.clear();
        for (;;) {
            const std::string_view unread(buffer_.data() + pos_, buffer_.size() - pos_);
            const size_t line_end = unread.find('\n');
            if (line_end == std::string_view::npos ? unread.size() > kRequestLineLimit
                                                   : line_end + 1 > kRequestLineLimit) {
                return HeadEnd::line_too_long;
            }
            if (line_end != std::string_view::npos) {
                // The head ends with the first line after the request line
                // that is empty but for its CRLF, as httplib reads it.
                const size_t blank = unread.find("\n\r\n", line_end);
                const size_t headers = (blank == std::string_view::npos ? unread.size() : blank + 3) - (line_end + 1);
                if (headers > kHeaderBlockLimit) return HeadEnd::headers_too_long;
                if (blank != std::string_view::npos) {
                    head_.assign(unread.substr(0, blank + 3));
                    return HeadEnd::complete;
                }
            }
            if (!wait_for(sock_, POLLIN, read_ms_) || !fill()) return HeadEnd::cut_short;
        }
    }
    const std::string& head() const { return head_; }

private:
    static constexpr size_t kReadStep = 16384;

    ssize_t receive(char* ptr, size_t size) {
        ssize_t n;
        do {
            n = ::recv(sock_, ptr, size, 0);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    // Appends one read from the socket to the unread bytes; false at the end
    // of the stream or on an error (last_read_ then says which).
    bool fill() {
        buffer_.erase(0, pos_);
        pos_ = 0;
        const size_t kept = buffer_.size();
        buffer_.resize(kept + kReadStep);
        last_read_ = receive(buffer_.data() + kept, kReadStep);
        buffer_.resize(kept + static_cast<size_t>(std::max<ssize_t>(last_read_, 0)));
        return last_read_ > 0;
    }

    socket_t sock_;
    int read_ms_, write_ms_;
    std::string buffer_; // read from the socket, handed out from pos_ on
    size_t pos_ = 0;
    ssize_t last_read_ = 0;
    std::string head_;
};

// Answers a request whose head outgrew a limit; the connection then closes.
void refuse_head(ReadAheadStream& stream, HeadEnd end) {
    const bool line = end == HeadEnd::line_too_long;
    const std::string text = line ? "Request line too long" : "Request header fields too large";
    const std::string answer = std::string(line ? "HTTP/1.1 414 URI Too Long" : "HTTP/1.1 431 Request Header Fields Too Large") +
                               "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                               std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text;
    for (size_t sent = 0; sent < answer.size();) {
        const ssize_t n = stream.write(answer.data() + sent, answer.size() - sent);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

thread_local bool close_requested = false;

} // namespace

std::vector<std::pair<std::string, std::string>> header_lines(std::string_view head) {
    std::vector<std::pair<std::string, std::string>> lines;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    bool request_line = true;
    while (!head.empty()) {
        const size_t nl = head.find('\n');
        std::string_view line = head.substr(0, nl);
        head = nl == std::string_view::npos ? std::string_view() : head.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (request_line) {
            request_line = false;
            continue;
        }
        if (line.empty()) break;
        const size_t colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos) continue;
        std::string_view name = line.substr(0, colon), value = line.substr(colon + 1);
        if (std::any_of(name.begin(), name.end(), blank)) continue;
        while (!value.empty() && blank(value.front())) value.remove_prefix(1);
        while (!value.empty() && blank(value.back())) value.remove_suffix(1);
        lines.emplace_back(name, value);
    }
    return lines;
}

void RawHeaderServer::close_after_answer(httplib::Response& res) {
    close_requested = true;
    res.set_header("Connection", "close");
}

bool RawHeaderServer::process_and_close_socket(socket_t sock) {
    ReadAheadStream stream(sock, to_ms(read_timeout_sec_, read_timeout_usec_),
                           to_ms(write_timeout_sec_, write_timeout_usec_));
    const auto restore_headers = [&stream](httplib::Request& req) {
        const auto lines = header_lines(stream.head());
        for (const auto& [name, value] : lines) req.headers.erase(name);
        for (const auto& [name, value] : lines) req.headers.emplace(name, value);
    };
    bool ok = false;
    for (size_t left = keep_alive_max_count_; left > 0; --left) {
        // Wait for the connection's next request in short steps, so that a
        // stopping server is not held up by an idle connection.
        bool readable = stream.has_buffered_bytes();
        for (time_t waited = 0; !readable && waited < keep_alive_timeout_sec_ * 1000; waited += 50) {
            if (svr_sock_ == INVALID_SOCKET) break;
            readable = wait_for(sock, POLLIN, 50);
        }
        if (!readable || svr_sock_ == INVALID_SOCKET) break;
        bool closed = false;
        close_requested = false;
        // Whatever goes wrong with one connection ends that connection, not
        // the server.
        try {
            const HeadEnd head = stream.read_head();
            if (head == HeadEnd::line_too_long || head == HeadEnd::headers_too_long) {
                refuse_head(stream, head);
                ok = false;
                break;
            }
            ok = process_request(stream, left == 1, closed, restore_headers);
        } catch (...) {
            ok = false;
        }
        if (!ok || closed || close_requested) break;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

} // namespace vr
