// vistaroam-testhost [--port N] [--token T] [--echo] [--memory-keyring]
//                    [--loopback-services]
// Prints "http://127.0.0.1:PORT/?token=TOKEN" when ready and serves until
// SIGTERM or SIGINT. --echo swaps the command core for the echo dispatcher
// of the carrier tests and benchmarks. --memory-keyring answers the
// credential operations from memory (a keyring double) instead of the
// system keyring. --loopback-services lets the back end's web clients reach
// the loopback servers named by the service addresses of VISTAROAM_ENDPOINTS
// (the tests' mocks) past their local-address guard.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "app/command_message.hpp"
#include "platform/secret_store.hpp"
#include "testhost/echo_dispatch.hpp"
#include "testhost/loopback_services.hpp"
#include "testhost/test_host.hpp"

namespace {

std::string random_token() {
    std::ifstream urandom("/dev/urandom", std::ios::binary);
    unsigned char bytes[24];
    if (!urandom.read(reinterpret_cast<char*>(bytes), sizeof bytes)) {
        std::cerr << "vistaroam-testhost: cannot read /dev/urandom\n";
        std::exit(1);
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token += hex[b >> 4];
        token += hex[b & 15];
    }
    return token;
}

[[noreturn]] void usage(const std::string& problem) {
    std::cerr << "vistaroam-testhost: " << problem << "\nusage: vistaroam-testhost [--port N] [--token T] [--echo] [--memory-keyring] [--loopback-services]\n";
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    int port = 0;
    std::string token;
    bool echo = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--port" || arg == "--token") && i + 1 >= argc) usage("missing value for " + arg);
        if (arg == "--port") {
            try {
                port = std::stoi(argv[++i]);
            } catch (...) {
                usage("bad port");
            }
            if (port < 0 || port > 65535) usage("bad port");
        } else if (arg == "--token") {
            token = argv[++i];
            if (token.empty()) usage("empty token");
        } else if (arg == "--echo") {
            echo = true;
        } else if (arg == "--memory-keyring") {
            vr::use_memory_keyring();
        } else if (arg == "--loopback-services") {
            vr::allow_loopback_service_origins();
        } else {
            usage("unknown argument " + arg);
        }
    }
    if (token.empty()) token = random_token();

    // Signals are taken by one waiting thread, which stops the server.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    vr::TestHost host(vr::bundled_file_table(), echo ? vr::Dispatcher(&vr::echo_dispatch) : vr::Dispatcher(&vr::dispatch),
                      token);
    if (host.bind(port) < 0) {
        std::cerr << "vistaroam-testhost: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    std::thread([&host, stop_signals] {
        int signal_number = 0;
        sigwait(&stop_signals, &signal_number);
        host.stop();
    }).detach();
    std::cout << host.start_url() << std::endl;
    return host.serve() ? 0 : 1;
}
