// The converter configurators' rate lists and the one-byte send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry/converter_codes.h"
#include "transport/access_point.h"

using namespace zevo;

namespace {

// Records every attempt the access point makes; a refusing line fails each write.
class TRecordingAccessPoint final : public TAccessPoint {
public:
    bool Transfer(const uint8_t* request, size_t requestLength, size_t replyLength, uint8_t*) override
    {
        Attempts.emplace_back(request, request + requestLength);
        ReplyLengths.push_back(replyLength);
        return Accepts;
    }
    void SetTimeout(int) override {}
    int GetTimeout() override { return 100; }

    bool Accepts = true;
    std::vector<std::vector<uint8_t>> Attempts;
    std::vector<size_t> ReplyLengths;
};

uint8_t CodeOf(TConverterKind kind, const std::string& name)
{
    for (const TConverterRate& rate : ConverterRates(kind))
        if (name == rate.Name) return rate.Code;
    ADD_FAILURE() << "no entry " << name;
    return 0;
}

const TConverterKind AllKinds[] = {TConverterKind::Single, TConverterKind::Double, TConverterKind::Repeater};

}  // namespace

TEST(ConverterCodes, EveryWindowListsTheSameRatesAndStartsOn115200)
{
    const auto single = ConverterRates(TConverterKind::Single);
    for (TConverterKind kind : AllKinds) {
        const auto rates = ConverterRates(kind);
        ASSERT_EQ(rates.size(), single.size());
        for (size_t i = 0; i < rates.size(); ++i) EXPECT_STREQ(rates[i].Name, single[i].Name);
        ASSERT_LT(DefaultConverterRateIndex(), rates.size());
        EXPECT_STREQ(rates[DefaultConverterRateIndex()].Name, "br115200");
        // The slower the rate, the larger the converter's divider.
        for (size_t i = 1; i < rates.size(); ++i) EXPECT_GT(rates[i - 1].Code, rates[i].Code) << rates[i].Name;
    }
}

TEST(ConverterCodes, CodesDifferPerConverter)
{
    EXPECT_EQ(CodeOf(TConverterKind::Repeater, "br9600"), 25);
    EXPECT_EQ(CodeOf(TConverterKind::Single, "br9600"), 12);
    EXPECT_EQ(CodeOf(TConverterKind::Double, "br1200"), 150);
    EXPECT_STREQ(ConverterCaption(TConverterKind::Double), "ORN-RS232-RS232-RS485-BUS Configurator");
}

TEST(ConverterCodes, SendsOneByteWithoutWaitingForAReply)
{
    TRecordingAccessPoint point;
    point.SetTryCount(5);
    std::vector<std::pair<uint8_t, uint16_t>> traffic;
    int replies = 0;
    point.OnTraffic = [&](const uint8_t* buffer, uint16_t length, uint8_t direction) {
        if (direction == tdRequest) traffic.emplace_back(length > 0 ? buffer[0] : 0, length);
        else ++replies;
    };
    EXPECT_TRUE(SendConverterCode(point, 25));
    // The converter never answers: no (empty) reply reaches the traffic watchers.
    EXPECT_EQ(replies, 0);
    ASSERT_EQ(point.Attempts.size(), 1u);
    EXPECT_EQ(point.Attempts[0], std::vector<uint8_t>{25});
    EXPECT_EQ(point.ReplyLengths[0], 0u);
    ASSERT_EQ(traffic.size(), 1u);
    EXPECT_EQ(traffic[0], (std::pair<uint8_t, uint16_t>{25, 1}));
}

TEST(ConverterCodes, RefusedWriteIsRetriedAndReportedAsFailure)
{
    TRecordingAccessPoint point;
    point.SetTryCount(3);
    point.Accepts = false;
    EXPECT_FALSE(SendConverterCode(point, 1));
    EXPECT_EQ(point.Attempts.size(), 3u);
}
