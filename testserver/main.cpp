// sluice-testserver: the outside end of Sluice's port-open test. It answers
// GET /cgi-bin/port_scan.php?port=N[&prot=1] by probing the requester's own
// address at that port, and GET /cgi-bin/whoami with the address and port it
// saw; it runs in the foreground until SIGINT or SIGTERM.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "testserver/probe_service.h"

namespace {

const char kUsage[] =
    "Usage: sluice-testserver [--listen ADDR:PORT] [--per-minute N] [--max-concurrent N]\n"
    "                         [--per-address N] [--head-ms N] [--allow-private]\n"
    "  --listen ADDR:PORT   address and port to serve on (default 0.0.0.0:8080);\n"
    "                       IPv6 in brackets, [::]:8080 serves IPv6 and IPv4\n"
    "  --per-minute N       requests allowed per client address per minute (default 10)\n"
    "  --max-concurrent N   probes at once; more are refused with 503 (default 32)\n"
    "  --per-address N      open connections per client address (default 4)\n"
    "  --head-ms N          time for the request head to arrive (default 1000)\n"
    "  --allow-private      also probe private, loopback and other special\n"
    "                       addresses (a lab only)\n";

// Accepts only base-10 text that strtol consumes to its end and that falls within low..high. "12x"
// fails because end stops at 'x', "" fails, and "0" fails against a low of 1; value is left
// untouched on failure.
bool ParseNumber(const std::string& text, int low, int high, int* value) {
    char* end = nullptr;
    long number = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || number < low || number > high) return false;
    *value = static_cast<int>(number);
    return true;
}

// "192.0.2.1:8080" or "[2001:db8::1]:8080"; no spaces anywhere.
bool ParseListen(const std::string& text, TestServerOptions* options) {
    // The last colon splits host from port, so the colons inside a bracketed IPv6 host stay with
    // the host. A colon at position 0 would leave an empty host and is refused. Example:
    // "[2001:db8::1]:8080" gives host "[2001:db8::1]" and port text "8080".
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 ||
        text.find_first_of(" \t\r\n") != std::string::npos) {
        return false;
    }
    std::string host = text.substr(0, colon);
    // A bracketed host must hold at least one character between "[" and "]", and the brackets are
    // stripped. An unbracketed host with a colon is refused, so "::1:8080" fails instead of being
    // split at its last colon.
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        return false;
    }
    // The address is stored before the port is checked; a false return makes main print the usage
    // and exit, so a half-set options struct is never used.
    options->address = host;
    return ParseNumber(text.substr(colon + 1), 1, 65535, &options->port);
}

bool ParseOption(const std::string& name, const std::string& value, TestServerOptions* options) {
    if (name == "--listen") return ParseListen(value, options);
    if (name == "--per-minute") return ParseNumber(value, 1, 100000, &options->perMinute);
    if (name == "--max-concurrent") return ParseNumber(value, 1, 10000, &options->maxConcurrent);
    if (name == "--per-address") return ParseNumber(value, 1, 1000, &options->perAddress);
    if (name == "--head-ms") return ParseNumber(value, 100, 60000, &options->headMs);
    return false;
}

// Every option except --allow-private takes the next argument as its value, and argv[++i] consumes
// it. A name at the end with no value, an unknown name or a bad value fails the whole parse.
bool ParseArguments(int argc, char** argv, TestServerOptions* options) {
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        if (name == "--allow-private") {
            options->allowPrivate = true;
            continue;
        }
        // Example: "--per-minute 5" sets perMinute to 5 and skips past "5"; "--per-minute" alone
        // fails on i + 1 >= argc.
        if (i + 1 >= argc || !ParseOption(name, argv[++i], options)) return false;
    }
    return true;
}

// Raises the open-file limit to what is allowed and fits the limits into it.
void FitLimits(TestServerOptions* options) {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0) return;
    // The soft limit is raised to the hard limit. It is then read back, because setrlimit may
    // refuse and the value actually in force is what the server must fit into.
    if (files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        getrlimit(RLIMIT_NOFILE, &files);
    }
    // An unlimited soft limit is counted as 1 << 20 (1048576) descriptors so that FitToOpenFiles
    // gets a finite number.
    long openFiles = files.rlim_cur == RLIM_INFINITY ? 1L << 20 : static_cast<long>(files.rlim_cur);
    std::string note = FitToOpenFiles(openFiles, options);
    if (!note.empty()) std::cout << "sluice-testserver: " << note << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    TestServerOptions options;
    // Help is recognised only as the first argument; anywhere else "--help" is an unknown option
    // and gets the usage on standard error with exit code 2.
    if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (!ParseArguments(argc, argv, &options)) {
        std::cerr << kUsage;
        return 2;
    }
    // A closed standard output must not end the server; the log just drops.
    signal(SIGPIPE, SIG_IGN);
    // This runs before the server is built, so TestServer sees maxConcurrent and maxConnections
    // already lowered to what the descriptor limit allows.
    FitLimits(&options);
    // The serving threads inherit the blocked signals; only sigwait takes them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    TestServer server(options);
    std::string error;
    if (!server.Start(&error)) {
        std::cerr << "sluice-testserver: " << error << "\n";
        return 1;
    }
    // Port() is the port read back from the bound socket, not the one that was asked for.
    std::cout << "sluice-testserver: serving on " << options.address << " port " << server.Port()
              << (options.allowPrivate ? " (special addresses allowed)" : "") << std::endl;
    int received = 0;
    // The main thread sleeps here until SIGINT or SIGTERM is pending. The signal number is not
    // used: either signal leads to the same Stop and exit code 0.
    sigwait(&stop, &received);
    server.Stop();
    return 0;
}
