// The loopback HTTP carrier: the same file table and command core as the
// desktop shell, for headless browsers. 127.0.0.1 only; every request needs
// the token; Host and Origin must name this server. Calls reach the command
// core in the order their requests arrived, as the desktop shell hands them
// over in the order of its request events.
#pragma once

#include <memory>
#include <string>

#include "app/filetable.hpp"
#include "carrier/channel.hpp"

namespace vr {

class TestHost {
public:
    TestHost(const FileTable& files, Dispatcher dispatcher, std::string token);
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // Binds 127.0.0.1:port (0: any free port); the bound port, or -1.
    int bind(int port);
    // Serves until stop(); call after bind.
    bool serve();
    void stop();

    // "http://127.0.0.1:PORT/?token=TOKEN"
    std::string start_url() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vr
