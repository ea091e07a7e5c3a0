#include "cli/session.h"

#include <fmt/format.h>

#include "devices/models.h"

namespace zevo::cli {

namespace {
// A module object with the system object's registers only: what a type without a model class gets.
class TBareModule final : public TBrevisModule {
public:
    TBareModule() { CreateSystemChannel(); }
};
}  // namespace

std::unique_ptr<TBrevisModule> CreateBareModule() { return std::make_unique<TBareModule>(); }

TLineSession::TLineSession(const TLineOptions& options) : FOptions(options), FBus(nullptr, SystemClock(), FLoop)
{
    FOptions.Apply(FBus);
    FAP.SetBus(&FBus);
    FAP.SetTryCount(FOptions.Tries);
}

TLineSession::~TLineSession()
{
    FReport.reset();
    FAP.Close();
}

int TLineSession::Open()
{
    if (!FAP.Open()) {
        fmt::print(stderr, "error: {}\n", FBus.LastError().empty() ? "cannot open " + FOptions.Port : FBus.LastError());
        return ExitUsage;
    }
    if (FOptions.Rts != "toggle") FBus.SetRtsLine(FOptions.Rts == "high" ? 1 : 0);
    FReport = std::make_unique<TExchangeReport>(FBus, FAP, SystemClock(), FOptions.Trace);
    return ExitOk;
}

int TLineSession::Fail(uint8_t address)
{
    fmt::print(stderr, "{}\n", FReport->DescribeFailure(FOptions.TransferProtocol(), address, FAP.TryCount()));
    return ExitExchangeFailed;
}

std::unique_ptr<TBrevisModule> TLineSession::Module(uint8_t address, std::optional<uint16_t> typeCode, bool identify,
                                                     int& exitCode, uint16_t* typeOut)
{
    exitCode = ExitOk;
    auto attach = [&](std::unique_ptr<TBrevisModule> m) {
        m->SetAP(&FAP);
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
