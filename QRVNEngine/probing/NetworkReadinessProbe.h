#pragma once
// Measures whether the download servers answer and how fast: every configured endpoint is
// sampled at the same time and the samples are evaluated into one verdict. Never fails.

#include "probing/NetworkReadinessConfig.h"
#include "services/HTTPFetching.h"

#include <memory>
#include <ostream>
#include <variant>

namespace qrvn {

struct NetworkReadinessProbe {
    // The outcome of sampling one endpoint.
    struct EndpointSample {
        struct Throughput {
            double bytesPerSecond = 0; // measured while reading the body
            bool operator==(const Throughput&) const = default;
        };
        struct Responded { // answered, but no body byte arrived within the limits
            bool operator==(const Responded&) const = default;
        };
        struct Down { // a connection error: the server cannot be reached from here
            bool operator==(const Down&) const = default;
        };
        struct Timeout { // any other failure
            bool operator==(const Timeout&) const = default;
        };

        std::variant<Throughput, Responded, Down, Timeout> value;

        static EndpointSample throughput(double bytesPerSecond) {
            return {Throughput{bytesPerSecond}};
        }
        static EndpointSample responded() { return {Responded{}}; }
        static EndpointSample down() { return {Down{}}; }
        static EndpointSample timeout() { return {Timeout{}}; }
        template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
        bool operator==(const EndpointSample&) const = default;
    };

    std::shared_ptr<HTTPFetching> http;

    NetworkReadinessResult run(const NetworkReadinessConfig& config) const;

    // A GET with "Range: bytes=0-<limit - 1>" and "Cache-Control: no-cache", read for at most
    // `byteLimit` bytes and `timeoutSeconds`.
    EndpointSample sampleEndpoint(const std::string& url, std::int64_t byteLimit,
                                  double timeoutSeconds) const;
};

std::ostream& operator<<(std::ostream& os, const NetworkReadinessProbe::EndpointSample& sample);

} // namespace qrvn
