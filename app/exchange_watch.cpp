#include "app/exchange_watch.h"

#include <algorithm>

#include "localization/failure_language.h"
#include "localization/language_set.h"
#include "transport/access_point.h"
#include "transport/exchange_text.h"
#include "transport/power_rs_bus.h"

namespace zevo {

void TExchangeWatch::Watch(TAccessPoint& ap, TPowerRsBus* bus, std::function<std::string()> connectionError)
{
    const std::function<std::string()>* error = nullptr;
    if (connectionError) {
        FConnectionErrors.push_back(std::make_unique<std::function<std::string()>>(std::move(connectionError)));
        error = FConnectionErrors.back().get();
    }
    auto previous = ap.OnTraffic;
    ap.OnTraffic = [this, previous, &ap, bus, error](const uint8_t* buffer, uint16_t length, uint8_t direction) {
        if (previous) previous(buffer, length, direction);
        if (direction == tdRequest)
            Request(ap, bus, buffer, length, error);
        // A damaged reply and a Modbus exception are shown as replies too; only an accepted one
        // (the result already says so when it is told) ends the failure.
        else if (direction == tdReply && &ap == FAP && ap.LastResult().Ok())
            FPending = false;
    };
}

void TExchangeWatch::Watch(TPowerRsBus& bus)
{
    auto previous = bus.OnDataTransfer;
    bus.OnDataTransfer = [this, previous, &bus](const uint8_t* tx, uint16_t txSize, const uint8_t* rx, uint16_t rxSize) {
        if (previous) previous(tx, txSize, rx, rxSize);
        Attempt(bus, tx, txSize, rx, rxSize);
    };
}

void TExchangeWatch::Request(TAccessPoint& ap, TPowerRsBus* bus, const uint8_t* frame, size_t length,
                             const std::function<std::string()>* connectionError)
{
    FAP = &ap;
    FBus = bus;
    FDirect = false;
    FConnectionError = connectionError;
    FPending = true;
    FRequest.assign(frame, frame + length);
    FReceived.clear();
}

void TExchangeWatch::Attempt(TPowerRsBus& bus, const uint8_t* tx, size_t txSize, const uint8_t* rx, size_t rxSize)
{
    // A request no access point announced (a Modbus channel driving the bus itself) is judged by the
    // bus's own result.
    if (!FPending || FRequest.size() != txSize || !std::equal(FRequest.begin(), FRequest.end(), tx)) {
        FAP = nullptr;
        FConnectionError = nullptr;
        FDirect = true;
        FPending = true;
        FRequest.assign(tx, tx + txSize);
    }
    FBus = &bus;
    FReceived.assign(rx, rx + rxSize);
}

std::string TExchangeWatch::CauseIn(uint8_t languageId) const
{
    if (!FPending || FRequest.empty()) return {};
    TExchangeContext context;
    if (!FLineDown.empty()) {
        context.LineLost = true;
        context.LineError = FLineDown;
        return DescribeExchangeFailureIn(languageId, TExchangeResult{}, context);
    }
    const TExchangeResult* result = nullptr;
    context.Address = FRequest[0];
    if (FDirect && FBus) {
        result = &FBus->LastResult();
        context.Tries = FBus->TryCount() + 1;
    } else if (FAP) {
        result = &FAP->LastResult();
        context.Tries = FAP->TryCount();
    }
    if (result == nullptr) return {};
    // The access point told of the request and of no accepted reply, and its result is not this
    // request's yet: as far as the line has said, nothing answered.
    TExchangeResult unanswered;
    unanswered.Failure = TExchangeFailure::efNoReply;
    if (result->Ok()) {
        if (FDirect) return {};
        result = &unanswered;
    }
    if (FBus && FBus->PortLost()) {
        context.LineLost = true;
        context.LineError = FBus->LastError();
    } else if (FBus && !FBus->PortOpened()) {
        // Closed under the request: nothing went out at all.
        return PortNotOpenTextIn(languageId, FBus->LastError());
    }
    context.Received = FReceived.data();
    context.ReceivedLength = FReceived.size();
    if (FConnectionError && *FConnectionError) context.ConnectionError = (*FConnectionError)();
    return DescribeExchangeFailureIn(languageId, *result, context);
}

std::string TExchangeWatch::Explain(const std::string& failure) const
{
    const uint8_t language = AppLanguage().LanguageID();
    const std::string cause = CauseIn(language);
    const std::string text = FailureTextIn(language, failure);
    if (cause.empty()) return text;
    if (text.empty()) return cause;
    return text + " (" + cause + ")";
}

}  // namespace zevo
