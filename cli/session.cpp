#include "cli/session.h"

#include <fmt/format.h>


#include <charconv>
#include <string_view>

#include "devices/models.h"
#include "registry/package_container.h"
#include "registry/udp_discovery.h"

namespace zevo::cli {

namespace {
// A module object with the system object's registers only: what a type without a model class gets.
class TBareModule final : public TBrevisModule {
public:
    TBareModule() { CreateSystemChannel(); }
};
}  // namespace

std::unique_ptr<TBrevisModule> CreateBareModule() { return std::make_unique<TBareModule>(); }

uint8_t MasterPortOf(const std::string& port)
{
    auto number = [](std::string_view digits, int& n) {
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        return !digits.empty() && ec == std::errc() && end == digits.data() + digits.size();
    };
    std::string_view name = port;
    int n = 0;
    if (name.starts_with("\\\\.\\")) name.remove_prefix(4);
    if (name.size() > 3 && (name[0] == 'C' || name[0] == 'c') && (name[1] == 'O' || name[1] == 'o') &&
        (name[2] == 'M' || name[2] == 'm') && number(name.substr(3), n) && n >= 1 && n <= 256)
        return static_cast<uint8_t>(n - 1);
    if (name.starts_with("/dev/ttyS") && number(name.substr(9), n) && n >= 0 && n <= 255)
        return static_cast<uint8_t>(n);
    return 0;
}

TLineSession::TLineSession(const TLineOptions& options) : FOptions(options), FBus(nullptr, SystemClock(), FLoop)
{
    FOptions.Apply(FBus);
    // A command is a process of its own, started right after another may have given up on a module.
    FBus.SetQuietAfterOpen(true);
    FAP.SetBus(&FBus);
    FAP.SetTryCount(FOptions.Tries);
}

TLineSession::~TLineSession()
{
    // The capture hook sits on top of the report's handler: it goes first.
    FinishRecording();
    FReport.reset();
    FAP.Close();
    if (FUdpAP) {
        if (FUdpServer->Active()) FLoop.UnwatchFd(FUdpServer->Fd());
        FUdpAP->Close();
    }
}

int TLineSession::OpenGateway()
{
    std::string host;
    uint16_t port = 0;
    if (!SplitHostPort(FOptions.Udp, host, port)) {
        fmt::print(stderr, "error: --udp '{}' is not HOST:PORT\n", FOptions.Udp);
        return ExitUsage;
    }
    FUdpClient = std::make_unique<TUdpClientSocket>();
    FUdpServer = std::make_unique<TUdpServerSocket>();
    FUdpAP = std::make_unique<TUdpPortAccessPoint>(SystemClock(), FLoop);
    FUdpAP->SetUDPClient(FUdpClient.get());
    FUdpAP->SetUDPServer(FUdpServer.get());
    FUdpAP->SetTryCount(FOptions.Tries);
    FUdpAP->SetTimeout(static_cast<int>(FOptions.TimeoutMs));
    FUdpAP->SetUseLocalPort(!FOptions.NoLocalPort);
    FUdpAP->SetReplySourcePort(static_cast<uint16_t>(FOptions.ReplySourcePort));
    FUdpClient->SetHost(host);
    FUdpClient->SetPort(port);
    FUdpServer->ClearBindings();
    if (!FOptions.LocalAddress.empty()) FUdpServer->SetBindAddress(FOptions.LocalAddress);
    if (FOptions.LocalPort >= 0) FUdpServer->SetDefaultPort(static_cast<uint16_t>(FOptions.LocalPort));
    if (!FUdpAP->Open()) {
        fmt::print(stderr, "error: {}\n", UdpConnectionError(FUdpAP->LastError()));
        return ExitExchangeFailed;
    }
    // Datagrams the loop takes while nothing waits are handed to the access point all the same.
    if (FUdpServer->Active()) FLoop.WatchFd(FUdpServer->Fd(), [this] { FUdpServer->DrainPending(); });
    FReport = std::make_unique<TExchangeReport>(FBus, *FUdpAP, SystemClock(), FOptions.Trace);
    FReport->UseAccessPointTrace([this] { return FUdpAP->LastError(); },
                                 [this] { return FUdpAP->LastForeignSender(); });
    return StartRecording();
}

int TLineSession::Open()
{
    if (FOptions.Port.empty() && FOptions.Udp.empty()) {
        fmt::print(stderr, "error: --port or --udp is required\n");
        return ExitUsage;
    }
    if (FOptions.IsUdp()) return OpenGateway();
    if (!FAP.Open()) {
        fmt::print(stderr, "error: {}\n", FBus.LastError().empty() ? "cannot open " + FOptions.Port : FBus.LastError());
        return ExitUsage;
    }
    if (FOptions.Rts != "toggle") FBus.SetRtsLine(FOptions.Rts == "high" ? 1 : 0);
    FReport = std::make_unique<TExchangeReport>(FBus, FAP, SystemClock(), FOptions.Trace);
    return StartRecording();
}

bool TLineSession::Reopen()
{
    FAP.Close();
    if (!FAP.Open()) return false;
    if (FOptions.Rts != "toggle") FBus.SetRtsLine(FOptions.Rts == "high" ? 1 : 0);
    return true;
}

int TLineSession::StartRecording()
{
    if (FOptions.Record.empty()) return ExitOk;
    FTraffic = std::make_unique<TTrafficMonitor>();
    FTraffic->SetMode(FOptions.TransferProtocol() == TTransferProtocol::tpModbus ? TTrafficMode::tmModbus
                                                                                 : TTrafficMode::tmTarkal);
    FTraffic->SetMasterPort(MasterPortOf(FOptions.Port));
    // Written once now so that a path that cannot be written stops the command before anything is sent.
    std::string why;
    if (!FTraffic->Save(FOptions.Record, &why)) {
        fmt::print(stderr, "error: Error saving traffic: {}\n", why);
        FTraffic.reset();
        return ExitUsage;
    }
    FCapture = std::make_unique<TTrafficCapture>(*FTraffic, SystemClock());
    FCapture->Attach(AP());
    FTraffic->SetCapturePermitted(true);
    FTraffic->ExecuteCapture();
    return ExitOk;
}

void TLineSession::FinishRecording()
{
    if (!FTraffic) return;
    FTraffic->Close();
    FCapture.reset();
    std::string why;
    if (!FTraffic->Save(FOptions.Record, &why)) fmt::print(stderr, "error: Error saving traffic: {}\n", why);
    FTraffic.reset();
}

int TLineSession::Fail(uint8_t address)
{
    fmt::print(stderr, "{}\n", FailureText(address));
    return ExitExchangeFailed;
}

std::string TLineSession::FailureText(uint8_t address)
{
    return FReport->DescribeFailure(FOptions.TransferProtocol(), address, AP().TryCount());
}

std::unique_ptr<TBrevisModule> TLineSession::Module(uint8_t address, std::optional<uint16_t> typeCode, bool identify,
                                                     int& exitCode, uint16_t* typeOut)
{
    exitCode = ExitOk;
    auto attach = [&](std::unique_ptr<TBrevisModule> m) {
        m->SetAP(&AP());
        m->SetAddress(address);
        m->SetTransferProtocol(FOptions.TransferProtocol());
        return m;
    };
    if (!typeCode && identify) {
        // Object 0, property 0 sits at the same registers on every model, so the model word can be
        // read before the model is known.
        auto bare = attach(CreateBareModule());
        FReport->Reset();
        int32_t word = 0;
        if (!bare->Protocol().ReadInteger(0, 0, word)) {
            exitCode = Fail(address);
            return nullptr;
        }
        typeCode = static_cast<uint16_t>(word & 0xFFFF);
    }
    if (typeOut && typeCode) *typeOut = *typeCode;
    std::unique_ptr<TBrevisModule> model;
    if (typeCode) model = CreateModel(ModelClassOfType(*typeCode));
    if (!model) model = CreateBareModule();
    return attach(std::move(model));
}

}  // namespace zevo::cli
