// Plain sockets on 127.0.0.1 for the tests' stand-in services: a listening
// socket at a free port, and a service that takes every connection, reads
// the request and never answers (a library that has gone silent).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vr::test {

struct LoopbackListener {
    int fd = -1;
    int port = 0;
};

// A socket listening on 127.0.0.1 at a free port; throws when there is none.
inline LoopbackListener listen_on_loopback() {
    LoopbackListener out;
    out.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (out.fd < 0 || ::bind(out.fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(out.fd, 8) != 0 ||
        ::getsockname(out.fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("cannot listen on loopback");
    out.port = ntohs(addr.sin_port);
    return out;
}

// Takes every connection, reads the request's head and never answers; the
// connections stay open until it goes. Once a request has arrived it makes
// the file `arrived`, when given (for another process to see).
class SilentService {
public:
    explicit SilentService(std::optional<std::filesystem::path> arrived = std::nullopt)
        : arrived_(std::move(arrived)), listener_(listen_on_loopback()) {
        thread_ = std::thread([this] { serve(); });
    }
    ~SilentService() {
        ::shutdown(listener_.fd, SHUT_RDWR);
        thread_.join();
        ::close(listener_.fd);
        for (int fd : held_) ::close(fd);
    }
    SilentService(const SilentService&) = delete;
    SilentService& operator=(const SilentService&) = delete;

    std::string url(const std::string& path = "") const {
        return "http://127.0.0.1:" + std::to_string(listener_.port) + path;
    }
    int requests() const { return requests_; }
    // The first request's line ("GET /v1/audio/?q=... HTTP/1.1").
    std::string first_request_line() const {
        std::lock_guard lock(mutex_);
        return first_line_;
    }

private:
    void serve() {
        for (;;) {
            const int fd = ::accept4(listener_.fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            held_.push_back(fd);
            timeval wait{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            std::string head;
            char buf[4096];
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
                if (got <= 0) break;
                head.append(buf, std::size_t(got));
            }
            if (head.find("\r\n\r\n") == std::string::npos) continue;
            {
                std::lock_guard lock(mutex_);
                if (first_line_.empty()) first_line_ = head.substr(0, head.find("\r\n"));
            }
            ++requests_;
            if (arrived_) std::ofstream(*arrived_) << "arrived";
        }
    }

    std::optional<std::filesystem::path> arrived_;
    LoopbackListener listener_;
    std::thread thread_;
    std::vector<int> held_;
    std::atomic<int> requests_{0};
    mutable std::mutex mutex_;
    std::string first_line_;
};

} // namespace vr::test
