#include "testhost/raw_header_server.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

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

// A socket stream with a read buffer that, while capturing, keeps a copy of
// every byte it hands out: httplib reads the request line and the headers
// byte by byte, so at the end of the head the copy is exactly the head.
class CapturingStream final : public httplib::Stream {
public:
    CapturingStream(socket_t sock, int read_ms, int write_ms) : sock_(sock), read_ms_(read_ms), write_ms_(write_ms) {}

    bool is_readable() const override { return pos_ < end_ || wait_for(sock_, POLLIN, read_ms_); }
    bool is_writable() const override { return wait_for(sock_, POLLOUT, write_ms_); }

    ssize_t read(char* ptr, size_t size) override {
        if (size == 0) return 0;
        if (pos_ == end_) {
            if (!wait_for(sock_, POLLIN, read_ms_)) return -1;
            if (size >= buffer_.size() && !capturing_) return receive(ptr, size); // large body reads skip the buffer
            const ssize_t n = receive(buffer_.data(), buffer_.size());
            if (n <= 0) return n;
            pos_ = 0;
            end_ = static_cast<size_t>(n);
        }
        const size_t n = std::min(size, end_ - pos_);
        std::memcpy(ptr, buffer_.data() + pos_, n);
        pos_ += n;
        if (capturing_) head_.append(ptr, n);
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

    bool has_buffered_bytes() const { return pos_ < end_; }
    void start_capture() {
        head_.clear();
        capturing_ = true;
    }
    std::string end_capture() {
        capturing_ = false;
        return std::move(head_);
    }

private:
    ssize_t receive(char* ptr, size_t size) {
        ssize_t n;
        do {
            n = ::recv(sock_, ptr, size, 0);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    socket_t sock_;
    int read_ms_, write_ms_;
    std::array<char, 16384> buffer_{};
    size_t pos_ = 0, end_ = 0;
    bool capturing_ = false;
    std::string head_;
};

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

bool RawHeaderServer::process_and_close_socket(socket_t sock) {
    CapturingStream stream(sock, to_ms(read_timeout_sec_, read_timeout_usec_),
                           to_ms(write_timeout_sec_, write_timeout_usec_));
    const auto restore_headers = [&stream](httplib::Request& req) {
        const auto lines = header_lines(stream.end_capture());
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
        stream.start_capture();
        ok = process_request(stream, left == 1, closed, restore_headers);
        stream.end_capture();
        if (!ok || closed) break;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

} // namespace vr
