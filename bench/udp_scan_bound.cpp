// A scan of addresses 1..254 behind a UDP gateway against its bound.
//
// `zevo emulate --udp` plays the gateway with two modules behind it (Modbus RTU, replies to the
// sender); `zevo scan --udp ... --no-local-port --from 1 --to 254` asks every address. Each silent
// address costs its tries, each waiting out the time-out, and every address the 20 ms pause after
// it, so the bound is (254 - found) x T x N + 254 x 20 ms; the modules that answer cost their
// exchanges on top. Printed beside it, from the same run: the scan's wall time (less the start-up of
// the process, timed on `zevo --version`), and a peer, a bare loop on one connected UDP socket that
// asks every address the same way with poll() and sleeps the same pauses.
//
//     udp_scan_bound [--timeout MS] [--tries N]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fmt/core.h>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "bench/child_process.h"
#include "protocol/buffer.h"

namespace {

using namespace zevo;
using namespace zevo::bench;

constexpr int kFirst = 1;
constexpr int kLast = 254;
constexpr int kPauseMs = 20;

uint16_t FreeUdpPort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    close(fd);
    return ntohs(a.sin_port);
}

void SleepMs(int ms)
{
    timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0) {
    }
}

// The peer: every address asked for two holding registers, each try waiting out the time-out in one
// poll(), the pause after each address. Returns the modules that answered.
int PeerScan(uint16_t port, int timeoutMs, int tries)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    int found = 0;
    for (int address = kFirst; address <= kLast; ++address) {
        uint8_t request[8] = {static_cast<uint8_t>(address), 3, 0, 0, 0, 2};
        PutCrc16(request, 6);
        for (int t = 0; t < tries; ++t) {
            if (send(fd, request, sizeof request, 0) != static_cast<ssize_t>(sizeof request)) break;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, timeoutMs) > 0) {
                uint8_t reply[256];
                if (recv(fd, reply, sizeof reply, 0) > 0 && reply[0] == address) {
                    ++found;
                    break;
                }
            }
        }
        SleepMs(kPauseMs);
    }
    close(fd);
    return found;
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

int main(int argc, char** argv)
{
    int timeoutMs = 20;
    int tries = 2;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--timeout") timeoutMs = std::atoi(argv[i + 1]);
        else if (key == "--tries") tries = std::atoi(argv[i + 1]);
        else {
            fmt::print(stderr, "usage: udp_scan_bound [--timeout MS] [--tries N]\n");
            return 2;
        }
    }
    const char* bin = getenv("ZEVO_BIN");
    const std::string zevo = bin ? bin : ZEVO_DEFAULT_BIN;
    const uint16_t port = FreeUdpPort();
    TChild gateway({zevo, "emulate", "--protocol", "modbus", "--devices", "ORN-AIK-BUS,ORN-AO-BUS", "--udp",
                    std::to_string(port)});
    if (!gateway.WaitFor("emulating on udp")) {
        fmt::print(stderr, "the emulated gateway did not start ({})\n", zevo);
        return 2;
    }

    double start = WallSeconds();
    {
        TChild version({zevo, "--version"});
        version.Finish();
    }
    const double startup = WallSeconds() - start;

    start = WallSeconds();
    TChild scan({zevo, "scan", "--udp", "127.0.0.1:" + std::to_string(port), "--no-local-port", "--protocol", "modbus",
                 "--from", std::to_string(kFirst), "--to", std::to_string(kLast), "--timeout",
                 std::to_string(timeoutMs), "--tries", std::to_string(tries), "--json"});
    const int code = scan.Finish();
    const double ours = WallSeconds() - start - startup;
    const int found = Count(scan.Output(), "\"address\"");
    if (code != 0) {
        fmt::print(stderr, "zevo scan failed (exit {}): {}\n", code, scan.Output());
        return 1;
    }

    start = WallSeconds();
    const int peerFound = PeerScan(port, timeoutMs, tries);
    const double peer = WallSeconds() - start;

    const int addresses = kLast - kFirst + 1;
    const double bound = ((addresses - found) * timeoutMs * tries + addresses * kPauseMs) / 1000.0;
    fmt::print("UDP scan {}..{} behind an emulated gateway, time-out {} ms, {} tries, {} ms pause\n", kFirst, kLast,
               timeoutMs, tries, kPauseMs);
    fmt::print("bound (silent addresses x T x N + pauses)  {:8.3f} s\n", bound);
    fmt::print("zevo scan (less {:.3f} s start-up)         {:8.3f} s  ratio {:.4f}  modules found {}\n", startup,
               ours, ours / bound, found);
    fmt::print("peer: bare poll() loop, same requests      {:8.3f} s  ratio {:.4f}  modules found {}\n", peer,
               peer / bound, peerFound);
    fmt::print("extra per address: ours {:.3f} ms, peer {:.3f} ms\n", (ours - bound) * 1000 / addresses,
               (peer - bound) * 1000 / addresses);
    return found == 2 && peerFound == 2 ? 0 : 1;
}
