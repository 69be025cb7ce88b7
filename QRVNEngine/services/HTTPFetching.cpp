/*
 * Turns a transfer failure code into the two things its base error carries: an errno value and a
 * sentence for the user. The constructor passes the same code through two switches, one for the
 * number and one for the text, so both describe the same failure. The host name only enters the
 * text, and an empty host gives wording that reads well without one.
 */
#include "services/HTTPFetching.h"

#include <cerrno>

namespace qrvn {

namespace {

// With the host "example.org" this gives the server “example.org”, and with an empty host just
// "the server", so it fits into the middle of a sentence either way.
std::string server(const std::string& host) {
    return host.empty() ? "the server" : "the server \u201c" + host + "\u201d";
}

// Several codes share one number, for example three different offline causes all give ENETUNREACH,
// so the code cannot be recovered from the number.
int errorNumber(URLError::Code code) {
    using C = URLError::Code;
    switch (code) {
    case C::cancelled:
        return ECANCELED;
    case C::badURL:
        return EINVAL;
    case C::unsupportedURL:
        return EPROTONOSUPPORT;
    case C::timedOut:
        return ETIMEDOUT;
    case C::cannotFindHost:
    case C::dnsLookupFailed:
        return EHOSTUNREACH;
    case C::cannotConnectToHost:
        return ECONNREFUSED;
    case C::networkConnectionLost:
        return ECONNRESET;
    case C::notConnectedToInternet:
    case C::dataNotAllowed:
    case C::internationalRoamingOff:
        return ENETUNREACH;
    case C::resourceUnavailable:
        return EAGAIN;
    case C::httpTooManyRedirects:
        return ELOOP;
    case C::badServerResponse:
        return EBADMSG;
    case C::secureConnectionFailed:
    case C::serverCertificateUntrusted:
        return EPROTO;
    case C::dataLengthExceedsMaximum:
        return EFBIG;
    case C::unknown:
        break;
    }
    // Reached for `unknown` and for a value outside the enumerators. The switch has no default, so
    // a compiler can warn when a new code has no case.
    return EIO;
}

// Gives a whole sentence for each code. The host is named only where the failure concerns one
// server; being offline or roaming does not.
std::string describe(URLError::Code code, const std::string& host) {
    using C = URLError::Code;
    switch (code) {
    case C::cancelled:
        return "The request was cancelled.";
    case C::badURL:
        return "The web address is not valid.";
    case C::unsupportedURL:
        return "The web address uses a scheme that isn\u2019t supported.";
    case C::timedOut:
        return "The request to " + server(host) + " timed out.";
    case C::cannotFindHost:
        // A whole sentence for each case, since the wording of server() would not fit "a server
        // with the name".
        return host.empty() ? "The server could not be found."
                            : "A server with the name \u201c" + host + "\u201d could not be found.";
    case C::dnsLookupFailed:
        return "The name of " + server(host) + " could not be looked up.";
    case C::cannotConnectToHost:
        return "Could not connect to " + server(host) + ".";
    case C::networkConnectionLost:
        return "The network connection to " + server(host) + " was lost.";
    case C::notConnectedToInternet:
        return "The internet connection appears to be offline.";
    case C::dataNotAllowed:
        return "This Mac isn\u2019t allowed to use the network right now.";
    case C::internationalRoamingOff:
        return "The connection is unavailable while roaming.";
    case C::resourceUnavailable:
        return "The requested resource is unavailable.";
    case C::httpTooManyRedirects:
        return "The request to " + server(host) + " was redirected too many times.";
    case C::badServerResponse:
        return "The answer of " + server(host) + " could not be read.";
    case C::secureConnectionFailed:
        return "A secure connection to " + server(host) + " could not be made.";
    case C::serverCertificateUntrusted:
        return "The certificate of " + server(host) + " is not trusted.";
    case C::dataLengthExceedsMaximum:
        return "The answer of " + server(host) + " is larger than allowed.";
    case C::unknown:
        break;
    }
    return "The request to " + server(host) + " failed.";
}

} // namespace

// The base is built first, from the parameter and not from `urlCode_`, which has no value yet at
// that point. The member then keeps the exact code that the shared errno values lose.
URLError::URLError(Code code, const std::string& host)
    : PlatformError(errorNumber(code), describe(code, host)), urlCode_(code) {}

} // namespace qrvn
