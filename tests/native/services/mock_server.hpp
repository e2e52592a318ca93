// Loopback mock servers for the service clients: cpp-httplib on 127.0.0.1 at
// a free port, plain or TLS (with a self-signed certificate made at test
// time), recording every request it answers. The fixture lets the clients
// reach these origins past the local-address checks and points the service
// table at them. A canned proxy and scoped environment variables stand in
// for a user's proxy set-up.
#pragma once

#include <httplib.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "loopback_listener.hpp"
#include "services/openverse.hpp"
#include "services/request_cancel.hpp"
#include "services/service_endpoints.hpp"
#include "services/web_address.hpp"
#include "storage/app_root.hpp"

namespace vr::test {

// One request as a mock server received it, copied before the route's handler runs, so a test can
// inspect method, target, headers and body after the client call has returned.
struct SeenRequest {
    std::string method;
    std::string path;   // without the query
    std::string target; // path and query as sent
    httplib::Headers headers;
    std::string body;
    // Read from the steady clock at recording time, so tests can compare the spacing of requests
    // without wall-clock jumps.
    std::chrono::steady_clock::time_point at;

    // Returns one value stored under the name, or an empty string when there is none, so an absent
    // header and an empty one compare equal in expectations.
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// A temporary folder removed afterwards.
class TempDir {
public:
    // mkdtemp replaces the trailing XXXXXX inside the buffer and creates the folder there; its
    // result is copied into path_ before pattern goes out of scope.
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vr-services-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    // Errors go into ec rather than being thrown, because an exception escaping a destructor would
    // end the whole test run.
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

private:
    std::filesystem::path path_;
};

// A self-signed certificate for 127.0.0.1, written as PEM files.
struct TestCertificate {
    std::string certFile;
    std::string keyFile;

    // Makes a fresh 2048-bit RSA key and a certificate valid from an hour ago until a day ahead;
    // the backdated start lets small clock differences pass.
    explicit TestCertificate(const std::filesystem::path& folder) {
        certFile = (folder / "mock-cert.pem").string();
        keyFile = (folder / "mock-key.pem").string();
        EVP_PKEY* key = EVP_RSA_gen(2048);
        X509* cert = X509_new();
        // The version field counts from zero, so 2 means an X.509 v3 certificate, the version that
        // carries the extensions added below.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600 * 24);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer equal to subject, and signing with the certificate's own key below, make the
        // certificate self-signed.
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        // Issuer and subject are both this certificate, so extension values that refer to the
        // issuer resolve to itself.
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
        X509_sign(cert, key, EVP_sha256());
        // These PEM files are what SSLServer loads and what tests pass to the test certificate
        // setting.
        FILE* c = std::fopen(certFile.c_str(), "wb");
        PEM_write_X509(c, cert);
        std::fclose(c);
        FILE* k = std::fopen(keyFile.c_str(), "wb");
        PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(k);
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

// An httplib server run on its own thread; tests add routes, call start, and afterwards read the
// recorded requests in the order the handlers received them.
class MockServer {
public:
    MockServer() : server_(std::make_unique<httplib::Server>()) { init(); }
    // The same server over TLS with the given PEM files; tls_ makes url() build https addresses.
    explicit MockServer(const TestCertificate& cert)
        : server_(std::make_unique<httplib::SSLServer>(cert.certFile.c_str(), cert.keyFile.c_str())), tls_(true) {
        init();
    }
    // stop makes listen_after_bind return so the join does not block; destroying a still-joinable
    // thread would call std::terminate.
    ~MockServer() {
        server_->stop();
        if (thread_.joinable()) thread_.join();
    }

    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    // Routes whose requests are recorded before the handler answers them.
    void get(const std::string& pattern, Handler handler) { server_->Get(pattern, recorded(std::move(handler))); }
    // POST routes are wrapped by the same recorder as GET routes.
    void post(const std::string& pattern, Handler handler) { server_->Post(pattern, recorded(std::move(handler))); }
    // Listens on a loopback address: 127.0.0.1 unless another of 127/8.
    void start(const std::string& host = "127.0.0.1") {
        host_ = host;
        // bind_to_any_port lets the system pick a free port on host, so concurrent runs do not
        // collide; a result of zero or less means binding failed.
        port_ = server_->bind_to_any_port(host);
        if (port_ <= 0) throw std::runtime_error("mock server cannot bind");
        // The thread uses this, which the destructor's join keeps valid; start returns only once
        // is_running reports true, so a request sent right afterwards finds the loop running.
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int port() const { return port_; }
    // Host and port without a scheme, the form the local-origin allowance takes.
    std::string origin() const { return host_ + ":" + std::to_string(port_); }
    std::string url(const std::string& path = "") const {
        return std::string(tls_ ? "https" : "http") + "://" + host_ + ":" + std::to_string(port_) + path;
    }
    // Returns a copy taken under the lock, because handler threads may append while a test reads.
    std::vector<SeenRequest> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    // Builds a full copy just to count it.
    std::size_t count() const { return seen().size(); }

private:
    // Disables Nagle's algorithm so short replies go out without waiting for more data.
    void init() { server_->set_tcp_nodelay(true); }
    // The request is recorded before the handler runs, so a request counts even when the handler
    // then blocks or fails; the lock is released before the handler, so a slow handler does not
    // hold up seen().
    Handler recorded(Handler handler) {
        return [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mutex_);
                seen_.push_back({req.method, req.path, req.target, req.headers, req.body, std::chrono::steady_clock::now()});
            }
            handler(req, res);
        };
    }

    // A pointer to the base class lets one member hold either the plain or the TLS server.
    std::unique_ptr<httplib::Server> server_;
    bool tls_ = false;
    std::string host_ = "127.0.0.1";
    int port_ = 0;
    std::thread thread_;
    // mutable so the const seen() can lock it.
    mutable std::mutex mutex_;
    std::vector<SeenRequest> seen_;
};

// A free loopback port with nothing listening on it.
inline int closed_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    // The port comes back in network byte order and is converted for the caller.
    return ntohs(addr.sin_port);
}

// Sets (or, with nothing, unsets) an environment variable for one test and
// restores it afterwards.
class ScopedVariable {
public:
    // Saves any current value first so the destructor can put it back; when the variable was
    // unset, old_ stays empty and the destructor unsets it again.
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    // Copying is deleted so no two objects restore the same variable.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    ~ScopedVariable() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

// A proxy that answers every request with one canned reply and hangs up,
// and counts the connections and the tunnels it was asked for.
class CannedProxy {
public:
    // The listening socket exists before the thread starts, so url() and port() are usable as soon
    // as the constructor returns.
    explicit CannedProxy(std::string reply) : reply_(std::move(reply)) {
        const LoopbackListener listener = listen_on_loopback();
        listener_ = listener.fd;
        port_ = listener.port;
        thread_ = std::thread([this] { serve(); });
    }
    // Shutting down the listening socket makes the blocked accept fail, so serve returns and the
    // join finishes; the socket is closed only after the join, so the thread never touches a
    // closed descriptor.
    ~CannedProxy() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The counters are atomics because serve updates them while the test thread reads them.
    int tunnels() const { return tunnels_; }
    int connections() const { return connections_; }
    int port() const { return port_; }

private:
    // Handles one connection at a time: reads until the blank line ending the headers or until the
    // peer closes, counts it, sends the same reply whatever was asked, and closes; MSG_NOSIGNAL
    // keeps a peer that already left from raising SIGPIPE.
    void serve() {
        for (;;) {
            int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            ++connections_;
            std::string request;
            char buf[1024];
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t got = ::recv(fd, buf, sizeof buf, 0);
                if (got <= 0) break;
                request.append(buf, std::size_t(got));
            }
            // A request line starting with CONNECT is how a client asks a proxy for a tunnel,
            // which is used for https targets.
            if (request.starts_with("CONNECT ")) ++tunnels_;
            (void)::send(fd, reply_.data(), reply_.size(), MSG_NOSIGNAL);
            ::close(fd);
        }
    }

    std::string reply_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> tunnels_{0};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

// Resets the clients' process-wide test settings around each test.
class ServicesTest : public ::testing::Test {
protected:
    // Clears the cached token so none carries over from an earlier test, and points the app root
    // into the scratch folder so storage writes land in a temporary place.
    void SetUp() override {
        services::clear_openverse_token_cache_for_tests();
        storage::set_app_root_override(scratch.path() / "root");
    }
    // Puts back every process-wide test setting that a test may have changed, with time limits
    // scaled by 1.0, so the next test starts from the defaults whatever this one set.
    void TearDown() override {
        services::allow_local_origins_for_tests({});
        services::set_test_certificate_file(std::nullopt);
        services::set_test_name_answers({});
        services::scale_time_limits_for_tests(1.0);
        services::set_service_endpoints_for_tests(std::nullopt);
        storage::set_app_root_override(std::nullopt);
        services::clear_openverse_token_cache_for_tests();
        services::resume_requests_for_tests();
    }
    // Lets the clients reach these servers.
    void allow(std::initializer_list<const MockServer*> servers) {
        std::vector<std::string> origins;
        for (auto* s : servers) origins.push_back(s->origin());
        services::allow_local_origins_for_tests(origins);
    }
    void use_endpoints(const services::ServiceEndpoints& table) { services::set_service_endpoints_for_tests(table); }

    // Created before SetUp and removed after TearDown along with everything the test wrote into
    // it.
    TempDir scratch;
};

// An unreadable or missing file gives an empty string, so it compares equal to an empty file.
inline std::string read_file(const std::filesystem::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    std::string out;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

// An unreadable folder gives an empty list; the entries are sorted so tests can compare them with
// a fixed list.
inline std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(folder, ec)) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace vr::test
