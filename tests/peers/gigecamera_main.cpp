// gigecamera: one simulated GigE camera on an interface, for tests that run it
// inside a network namespace of their own. Prints "ready" once it listens and
// serves until SIGTERM or SIGINT. Every received discovery, force-IP and ARP
// request, and every address taken, is written to the log file as
// "<monotonic ms> <kind> <hex bytes>".
//
//   gigecamera --netns NS --interface NAME [--mac 02:00:00:00:01:64] [--ip 192.168.1.64]
//              [--mask 255.255.255.0] [--info TEXT] [--duplicate]
//              [--discovery-ack ok|none|error|broken] [--forceip-ack ok|none|error|broken]
//              [--arp-answers N|all] [--log FILE]

#include "gigecamera.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

std::atomic<bool> g_stop{false};

void onSignal(int)
{
    g_stop = true;
}

bool parseAck(const std::string& s, GigeCameraConfig::AckMode* mode)
{
    if (s == "ok")
        *mode = GigeCameraConfig::AckMode::Ok;
    else if (s == "none")
        *mode = GigeCameraConfig::AckMode::None;
    else if (s == "error")
        *mode = GigeCameraConfig::AckMode::Error;
    else if (s == "broken")
        *mode = GigeCameraConfig::AckMode::Broken;
    else
        return false;
    return true;
}

long long monotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

int usage(const char* what)
{
    std::fprintf(stderr, "gigecamera: bad or missing argument: %s\n", what);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    GigeCameraConfig cfg;
    std::string logPath;
    std::string netns;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        const std::string v = hasValue ? argv[i + 1] : std::string();
        if (a == "--duplicate") {
            cfg.duplicateDiscovery = true;
            continue;
        }
        if (!hasValue)
            return usage(a.c_str());
        ++i;
        if (a == "--netns")
            netns = v;
        else if (a == "--interface")
            cfg.interfaceName = v;
        else if (a == "--mac") {
            if (!ParseMac(v, cfg.mac))
                return usage(a.c_str());
        } else if (a == "--ip") {
            if (!ParseIPv4(v, cfg.ip))
                return usage(a.c_str());
        } else if (a == "--mask") {
            if (!ParseIPv4(v, cfg.mask))
                return usage(a.c_str());
        } else if (a == "--info")
            cfg.manufacturerInfo = v;
        else if (a == "--discovery-ack") {
            if (!parseAck(v, &cfg.discoveryAck))
                return usage(a.c_str());
        } else if (a == "--forceip-ack") {
            if (!parseAck(v, &cfg.forceIpAck))
                return usage(a.c_str());
        } else if (a == "--arp-answers")
            cfg.arpAnswers = v == "all" ? -1 : std::atoi(v.c_str());
        else if (a == "--log")
            logPath = v;
        else
            return usage(a.c_str());
    }
    if (cfg.interfaceName.empty())
        return usage("--interface");
    if (!InNamedNetworkNamespace(netns)) {
        std::fprintf(stderr, "gigecamera: runs only inside the network namespace given with --netns\n");
        return 3;
    }

    FILE* log = logPath.empty() ? stderr : std::fopen(logPath.c_str(), "w");
    if (!log) {
        std::perror(logPath.c_str());
        return 1;
    }
    GigeCamera camera(cfg, [log](const std::string& kind, const std::vector<uint8_t>& bytes) {
        std::fprintf(log, "%lld %s %s\n", monotonicMs(), kind.c_str(), HexBytes(bytes).c_str());
        std::fflush(log);
    });
    std::string error;
    if (!camera.open(&error)) {
        std::fprintf(stderr, "gigecamera: %s\n", error.c_str());
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    std::printf("ready\n");
    std::fflush(stdout);
    camera.run(g_stop);
    if (log != stderr)
        std::fclose(log);
    return 0;
}
