#pragma once
// The simulated internet inside a simulated Mac: its server (simmac/internet/server.cpp)
// answering on 127.0.0.1:80 and :443 for every host of simmac/internet/hostnames, which the
// Mac's /etc/hosts sends there, with a certificate that the Mac's CA bundle trusts. It serves
// simmac/internet/hosts/<host>/, the build's generated content and files a test adds. The
// server runs while the object lives.

#include <filesystem>
#include <string>
#include <vector>

namespace qrvn::test {

class SimulatedInternet {
public:
    // Starts the server and waits (at most 10 s) until both ports answer.
    SimulatedInternet();
    ~SimulatedInternet();
    SimulatedInternet(const SimulatedInternet&) = delete;
    SimulatedInternet& operator=(const SimulatedInternet&) = delete;

    // Whether the server is up.
    bool running() const { return pid_ > 0; }

    // Serves `bytes` at https://<host><path> and http://<host><path> (before the other roots).
    void serve(const std::string& host, const std::string& path, const std::string& bytes);
    // Adds a rule for "<host><path>": "status 500", "redirect <url>", "length none",
    // "ranges off", "truncated <bytes>", "stalled <bytes>", "dropped", "silent",
    // "dripping <ms>", "endless".
    void control(const std::string& hostAndPath, const std::string& rule);
    // Removes every rule added so far.
    void clearControls();
    // The requests so far, one "<method> <url> <status>[ <range>]" line each.
    std::vector<std::string> requests() const;

private:
    std::filesystem::path state_;
    int pid_ = -1;
};

} // namespace qrvn::test
