// The file manager object and the file copier over a module's file store, the stream controller of
// the AIK-style inputs, and the UMMC header and data blocks over a register table.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "devices/brevis_module.h"
#include "devices/file_copier.h"
#include "devices/file_objects.h"
#include "devices/ummc_channel.h"
#include "protocol/buffer.h"
#include "tests/support/file_store_module.h"
#include "tests/support/loopback_access_point.h"
#include "tests/support/register_table.h"

using namespace zevo;
using TStore = test::TFileStoreAccessPoint;
using TLoss = TStore::TLoss;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

class FileObjects : public ::testing::Test {
protected:
    TFakeClock Clock;
    TBrevisModule Module{Clock};
    TStore Store;
    TFileMgrObject Files{Module, 18, 0};
    TModuleFileCopier Copier{Files};
    std::vector<std::pair<size_t, size_t>> Steps;

    void SetUp() override
    {
        Module.SetAP(&Store);
        Store.Files = {{"ABCD", 0x0102000A, Text("0123456789")},
                       {"settings.cfg", 0x00000004, Text("wxyz")},
                       {"", 0, {}}};
        Copier.OnProgress = [this](size_t done, size_t total) { Steps.emplace_back(done, total); };
    }
    // Loses the frames of one (operation, property) whose running number is in `which`.
    void Lose(uint8_t operation, uint16_t property, std::vector<int> which, TLoss loss)
    {
        Store.Loss = [=](uint8_t op, uint16_t prop, int previous) {
            const bool hit = op == operation && prop == property &&
                             std::find(which.begin(), which.end(), previous) != which.end();
            return hit ? loss : TLoss::None;
        };
    }
};

}  // namespace

TEST(DataWord, CountAndBytesInFileOrder)
{
    EXPECT_EQ(data_word::Count(0x02414200), 2);
    EXPECT_EQ(data_word::Byte(0x02414200, 0), 0x41);
    EXPECT_EQ(data_word::Byte(0x02414200, 1), 0x42);
    for (uint32_t noData : {0x00414243u, 0x04414243u, 0xFF000000u}) EXPECT_EQ(data_word::Count(noData), 0);
    const uint8_t bytes[] = {0x10, 0x20, 0x30};
    EXPECT_EQ(data_word::Make(bytes, 3), 0x03102030u);
    EXPECT_EQ(data_word::Make(bytes, 1), 0x01100000u);
}

TEST_F(FileObjects, EachOperationIsOneExchangeOnItsProperty)
{
    struct TCase {
        const char* Name;
        std::function<void()> Run;
        uint8_t Operation;
        uint16_t Property;
        int32_t Value;
    };
    const TCase cases[] = {
        {"file count", [&] { EXPECT_EQ(Files.FileCount(), 3); }, 0, 0, 0},
        {"select", [&] { EXPECT_TRUE(Files.SelectFile(1)); }, 1, 1, 1},
        {"information", [&] { EXPECT_TRUE(Files.ReadFileInfo()); }, 0, 6, 0},
        {"open in", [&] { EXPECT_TRUE(Files.OpenFile(TFileOpenMode::fomCopyIn)); }, 1, 4, 1},
        {"write word", [&] { EXPECT_TRUE(Files.WriteDataWord(0x02414200)); }, 1, 7, 0x02414200},
        {"alternate", [&] { EXPECT_EQ(Files.ReadAlternateDataWord(), 0x02414200u); }, 0, 8, 0},
        {"close", [&] { EXPECT_TRUE(Files.CloseFile()); }, 1, 5, 0},
        {"open out", [&] { EXPECT_TRUE(Files.OpenFile(TFileOpenMode::fomCopyOut)); }, 1, 4, 0},
        {"read word", [&] { EXPECT_EQ(Files.ReadDataWord(), 0x02414200u); }, 0, 7, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Module.ExchangeOk = false;
        const size_t before = Store.Seen.size();
        c.Run();
        EXPECT_TRUE(Module.ExchangeOk);
        ASSERT_EQ(Store.Seen.size(), before + 1);
        EXPECT_EQ(Store.Seen.back().Operation, c.Operation);
        EXPECT_EQ(Store.Seen.back().Property, c.Property);
        EXPECT_EQ(Store.Seen.back().Value, c.Value);
    }
    EXPECT_EQ(Store.Files[1].Data, Text("AB"));
    // Information 0x00000004 of file 1: the low 16 bits, then bits 16-23 and 24-31.
    Store.Files[1].Info = 0xAB123456;
    ASSERT_TRUE(Files.ReadFileInfo());
    EXPECT_EQ(Files.FileInfoValue(), 0x3456);
    EXPECT_EQ(Files.FileInfoByte1(), 0x12);
    EXPECT_EQ(Files.FileInfoByte2(), 0xAB);

    // A failed read gives 0 and ExchangeOk false; the information keeps what it held.
    Store.Loss = [](uint8_t, uint16_t, int) { return TLoss::Request; };
    EXPECT_EQ(Files.FileCount(), 0);
    EXPECT_FALSE(Module.ExchangeOk);
    EXPECT_EQ(Files.ReadDataWord(), 0u);
    EXPECT_FALSE(Files.ReadFileInfo());
    EXPECT_EQ(Files.FileInfoValue(), 0x3456);
    EXPECT_FALSE(Files.SelectFile(0));
}

TEST_F(FileObjects, FileNameEndsAtTheFirstZeroByte)
{
    struct TCase {
        std::string Name;
        int Reads;  // of property 3
    };
    const TCase cases[] = {{"ABCD", 2}, {"settings.cfg", 4}, {"abc", 1}, {"", 1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Store.Files[0].Name = c.Name;
        Store.Seen.clear();
        ASSERT_TRUE(Files.SelectFile(0));
        EXPECT_EQ(Files.FileName(), c.Name);
        EXPECT_TRUE(Module.ExchangeOk);
        EXPECT_EQ(Store.Count(1, 2), 1);
        EXPECT_EQ(Store.Count(0, 3), c.Reads);
        EXPECT_EQ(Store.Seen[1].Property, 2);  // the name restarts before the first read
    }
}

TEST_F(FileObjects, FileNameEndsWhenReadsFailOrNeverEnd)
{
    Store.Files[0].Name = "settings.cfg";
    ASSERT_TRUE(Files.SelectFile(0));
    Lose(0, 3, {1, 2, 3}, TLoss::Request);
    EXPECT_EQ(Files.FileName(), "sett");
    EXPECT_FALSE(Module.ExchangeOk);

    // A module that never sends the zero byte: the name is cut, the caller gets it back.
    Store.Loss = nullptr;
    Store.Files[0].Name = std::string(1000, 'x');
    EXPECT_EQ(Files.FileName(), std::string(TFileMgrObject::MaxNameLength, 'x'));
    EXPECT_EQ(Store.Count(0, 3), 3 + static_cast<int>(TFileMgrObject::MaxNameLength / 4));
}

TEST_F(FileObjects, ListingGivesEveryFileAndStopsAtTheFirstFailure)
{
    std::vector<TModuleFileEntry> list;
    ASSERT_TRUE(Copier.ListFiles(list));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Name, "ABCD");
    EXPECT_EQ(list[0].InfoValue, 0x000A);
    EXPECT_EQ(list[0].InfoByte1, 0x02);
    EXPECT_EQ(list[0].InfoByte2, 0x01);
    EXPECT_EQ(list[1].Name, "settings.cfg");
    EXPECT_EQ(list[2].Index, 2);

    // The second file's name fails: the listing keeps the first entry and reads no further.
    Store.Seen.clear();
    Lose(0, 3, {2, 3}, TLoss::Request);  // reads 0-1 are file 0's name; 3 is the retry
    EXPECT_FALSE(Copier.ListFiles(list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(Store.Count(1, 1), 2);
    EXPECT_EQ(Store.Count(0, 6), 1);

    Store.Loss = [](uint8_t, uint16_t, int) { return TLoss::Request; };
    EXPECT_FALSE(Copier.ListFiles(list));
    EXPECT_TRUE(list.empty());
}

TEST_F(FileObjects, CopyOutReadsWordsUntilOneCarriesNoData)
{
    Bytes data;
    ASSERT_EQ(Copier.CopyOut(0, data), TFileCopyResult::fcrOk);
    EXPECT_EQ(data, Text("0123456789"));
    EXPECT_FALSE(Store.FileOpen());
    // 10 bytes: 3 + 3 + 3 + 1, then the word without data.
    EXPECT_EQ(Store.Count(0, 7), 5);
    EXPECT_EQ(Store.Count(0, 8), 0);
    const std::vector<std::pair<size_t, size_t>> expected{{0, 10}, {3, 10}, {6, 10}, {9, 10}, {10, 10}};
    EXPECT_EQ(Steps, expected);
    // select, information, open for copying out, the words, close
    ASSERT_GE(Store.Seen.size(), 3u);
    EXPECT_EQ(Store.Seen[0].Property, 1);
    EXPECT_EQ(Store.Seen[1].Property, 6);
    EXPECT_EQ(Store.Seen[2].Property, 4);
    EXPECT_EQ(Store.Seen[2].Value, 0);
    EXPECT_EQ(Store.Seen.back().Property, 5);

    ASSERT_EQ(Copier.CopyOut(2, data), TFileCopyResult::fcrOk);
    EXPECT_TRUE(data.empty());
}

TEST_F(FileObjects, CopyOutTakesTheAlternateWordWhenAReplyIsLost)
{
    // The module moved on when the reply to the second word was lost; a repeat of property 7
    // would skip "345", the alternate word gives it back.
    Lose(0, 7, {1}, TLoss::Reply);
    ASSERT_EQ(Module.AP()->TryCount(), 2);
    Bytes data;
    ASSERT_EQ(Copier.CopyOut(0, data), TFileCopyResult::fcrOk);
    EXPECT_EQ(data, Text("0123456789"));
    EXPECT_EQ(Copier.Recoveries(), 1);
    EXPECT_EQ(Store.Count(0, 7), 5);
    EXPECT_EQ(Store.Count(0, 8), 1);
    EXPECT_EQ(Module.AP()->TryCount(), 2);

    // Word and alternate both lost: the copy stops and the file is closed.
    Store.Loss = [](uint8_t op, uint16_t prop, int previous) {
        return op == 0 && (prop == 8 || (prop == 7 && previous == 1)) ? TLoss::Request : TLoss::None;
    };
    Store.Seen.clear();
    EXPECT_EQ(Copier.CopyOut(0, data), TFileCopyResult::fcrExchangeFailed);
    EXPECT_EQ(data, Text("012"));
    EXPECT_EQ(Store.Count(0, 8), 2);  // one alternate read, with the access point's usual retry
    EXPECT_EQ(Store.Seen.back().Property, 5);
    EXPECT_FALSE(Store.FileOpen());
}

TEST_F(FileObjects, CopyInWritesThreeBytesPerWordAndRecoversLostWords)
{
    const Bytes content = Text("Hello, W");  // 3 + 3 + 2
    ASSERT_EQ(Copier.CopyIn(1, content), TFileCopyResult::fcrOk);
    EXPECT_EQ(Store.Files[1].Data, content);
    EXPECT_EQ(Store.Count(1, 7), 3);
    EXPECT_EQ(Store.Seen[1].Property, 4);
    EXPECT_EQ(Store.Seen[1].Value, 1);
    EXPECT_EQ(Store.Seen.back().Property, 5);
    const std::vector<std::pair<size_t, size_t>> expected{{0, 8}, {3, 8}, {6, 8}, {8, 8}};
    EXPECT_EQ(Steps, expected);

    struct TCase {
        const char* Name;
        TLoss Loss;
        int Writes;  // of property 7
    };
    const TCase cases[] = {
        {"reply lost: the module has the word, it is not sent again", TLoss::Reply, 3},
        {"request lost: the word is sent once more", TLoss::Request, 4},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Store.Seen.clear();
        Lose(1, 7, {1}, c.Loss);
        ASSERT_EQ(Copier.CopyIn(1, content), TFileCopyResult::fcrOk);
        EXPECT_EQ(Store.Files[1].Data, content);
        EXPECT_EQ(Store.Count(1, 7), c.Writes);
        EXPECT_EQ(Store.Count(0, 8), 1);
        EXPECT_EQ(Copier.Recoveries(), 1);
    }

    // The word fails and so does the alternate: stop, close.
    Store.Loss = [](uint8_t op, uint16_t prop, int) {
        return (op == 1 && prop == 7) || (op == 0 && prop == 8) ? TLoss::Request : TLoss::None;
    };
    EXPECT_EQ(Copier.CopyIn(1, content), TFileCopyResult::fcrExchangeFailed);
    EXPECT_FALSE(Store.FileOpen());
}

TEST_F(FileObjects, CopyStopsOnCancelLimitAndBadRequests)
{
    Copier.OnProgress = [this](size_t done, size_t) {
        if (done >= 3) Copier.Cancel();
    };
    Bytes data;
    EXPECT_EQ(Copier.CopyOut(0, data), TFileCopyResult::fcrCancelled);
    EXPECT_EQ(data, Text("012"));
    EXPECT_FALSE(Store.FileOpen());
    EXPECT_EQ(Copier.CopyIn(1, Text("0123456")), TFileCopyResult::fcrCancelled);
    EXPECT_EQ(Store.Count(1, 7), 1);

    // A new copy starts uncancelled.
    Copier.OnProgress = nullptr;
    EXPECT_EQ(Copier.CopyOut(1, data), TFileCopyResult::fcrOk);

    Copier.MaxFileSize = 5;
    EXPECT_EQ(Copier.CopyOut(0, data), TFileCopyResult::fcrTooLong);
    EXPECT_FALSE(Store.FileOpen());
    const size_t seen = Store.Seen.size();
    EXPECT_EQ(Copier.CopyIn(1, Text("0123456")), TFileCopyResult::fcrBadRequest);
    EXPECT_EQ(Copier.CopyOut(-1, data), TFileCopyResult::fcrBadRequest);
    EXPECT_EQ(Copier.CopyOut(256, data), TFileCopyResult::fcrBadRequest);
    EXPECT_EQ(Store.Seen.size(), seen);

    // A copy that cannot close the file is no success.
    Copier.MaxFileSize = 100;
    Store.Loss = [](uint8_t op, uint16_t prop, int) { return op == 1 && prop == 5 ? TLoss::Request : TLoss::None; };
    EXPECT_EQ(Copier.CopyIn(1, Text("abc")), TFileCopyResult::fcrExchangeFailed);
    EXPECT_FALSE(TModuleFileCopier::ResultText(TFileCopyResult::fcrExchangeFailed).empty());
}

TEST_F(FileObjects, DescribeShowsTheCachedFileState)
{
    Files.FileCount();
    Files.SelectFile(1);
    Files.ReadFileInfo();
    const std::vector<TParameterView> rows = Files.Describe();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0].Value, "3");
    EXPECT_EQ(rows[1].Value, "1");
    EXPECT_EQ(rows[2].Value, "4");
}

// ---- Stream controller ----

namespace {

// A transport that raises from inside the exchange.
class TThrowingAccessPoint final : public TAccessPoint {
public:
    bool Transfer(const uint8_t*, size_t, size_t, uint8_t*) override { throw std::runtime_error("port gone"); }
    void SetTimeout(int) override {}
    int GetTimeout() override { return 0; }
};

class StreamController : public ::testing::Test {
protected:
    TFakeClock Clock;
    test::TScriptedModule Device;
    test::TLoopbackAccessPoint AP{Device, false};
    TBrevisModule Module{Clock};
    TAIKDataStreamController Stream{Module, 5};

    void SetUp() override { Module.SetAP(&AP); }
};

}  // namespace

TEST_F(StreamController, ReadsAndWritesItsThreeProperties)
{
    ASSERT_TRUE(Stream.WriteSamplingRate(250.5f));
    EXPECT_EQ(Device.Value(5, 0), std::bit_cast<int32_t>(250.5f));
    EXPECT_TRUE(Module.Modified);
    EXPECT_EQ(Stream.ReadSamplingRate(), 250.5f);

    ASSERT_TRUE(Stream.WritePolledChannels(0x0005));
    EXPECT_EQ(Device.Value(5, 1), 5);
    Device.SetValue(5, 1, 0x12345);
    EXPECT_EQ(Stream.ReadPolledChannels(), 0x2345);

    struct TCase {
        int32_t Stored;
        bool Master;
    };
    for (const TCase& c : {TCase{2, true}, TCase{3, true}, TCase{1, false}, TCase{0, false}}) {
        Device.SetValue(5, 2, c.Stored);
        EXPECT_EQ(Stream.ReadMasterMode(), c.Master) << c.Stored;
        EXPECT_TRUE(Module.ExchangeOk);
    }
    ASSERT_TRUE(Stream.WriteMasterMode(true));
    EXPECT_EQ(Device.Value(5, 2), 2);
    ASSERT_TRUE(Stream.WriteMasterMode(false));
    EXPECT_EQ(Device.Value(5, 2), 0);

    const std::vector<TParameterView> rows = Stream.Describe();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Value, "250.5");
    EXPECT_EQ(rows[0].Unit, "Hz");
    EXPECT_EQ(rows[1].Value, "0, 2, 6, 8, 9, 13");  // 0x2345
    EXPECT_EQ(rows[2].Value, "slave");
}

TEST_F(StreamController, FailuresGiveZeroAndLeaveModifiedAlone)
{
    Device.SetValue(5, 0, std::bit_cast<int32_t>(100.0f));
    Device.SetValue(5, 1, 7);
    Device.SetValue(5, 2, 2);
    Device.SetFault(test::TScriptedModule::TFault::Silent);
    Module.ExchangeOk = true;
    EXPECT_EQ(Stream.ReadSamplingRate(), 0.0f);
    EXPECT_FALSE(Module.ExchangeOk);
    EXPECT_EQ(Stream.ReadPolledChannels(), 0);
    EXPECT_FALSE(Stream.ReadMasterMode());
    EXPECT_FALSE(Stream.WriteSamplingRate(1.0f));
    EXPECT_FALSE(Module.Modified);

    // An exception from the exchange is a failure like any other.
    TThrowingAccessPoint broken;
    Module.SetAP(&broken);
    Module.ExchangeOk = true;
    EXPECT_EQ(Stream.ReadPolledChannels(), 0);
    EXPECT_FALSE(Module.ExchangeOk);
    EXPECT_FALSE(Stream.WriteMasterMode(true));
    EXPECT_FALSE(Module.Modified);
}

// ---- UMMC ----

namespace {

class UMMC : public ::testing::Test {
protected:
    TFakeClock Clock;
    test::TRegisterTable Device;
    test::TRegisterAccessPoint AP{Device};
    TBrevisModule Module{Clock};
    TUMMCChannel Channel{Module};

    void SetUp() override
    {
        Module.SetAP(&AP);
        Module.SetAddress(3);
    }
    void SetHeader(uint16_t dataStart, uint16_t options)
    {
        const uint16_t header[15] = {dataStart, 11, 12, 13, 0, options, 16, 17,
                                     0x5765, 0x6967, 0x6874, 0x2D31, 0x0000, 0x2000, 0x99};
        for (uint16_t i = 0; i < 15; ++i) Device.Registers[static_cast<uint16_t>(0x3000 + i)] = header[i];
    }
    Bytes Frame(Bytes head)
    {
        head.resize(head.size() + 2);
        PutCrc16(head.data(), head.size() - 2);
        return head;
    }
};

}  // namespace

TEST_F(UMMC, HeaderReadTakesEveryFieldAndMovesTheDataBlock)
{
    EXPECT_EQ(Channel.Name(), std::string(12, ' '));
    EXPECT_EQ(Channel.DataStartRegister(), 0x4000);
    SetHeader(0x4100, 5);
    ASSERT_TRUE(Channel.ReadHeader());
    EXPECT_TRUE(Channel.Status());
    EXPECT_TRUE(Module.ExchangeOk);
    ASSERT_EQ(AP.Sent.size(), 1u);
    EXPECT_EQ(AP.Sent[0], Frame({3, 3, 0x30, 0x00, 0, 15}));
    EXPECT_EQ(Channel.DataStartRegister(), 0x4100);
    EXPECT_EQ(Channel.HeaderByte1(), 11);
    EXPECT_EQ(Channel.HeaderByte2(), 12);
    EXPECT_EQ(Channel.HeaderByte3(), 13);
    EXPECT_EQ(Channel.HeaderByte6(), 16);
    EXPECT_EQ(Channel.HeaderByte7(), 17);
    EXPECT_EQ(Channel.Name(), std::string("Weight-1\0\0 \0", 12));
    EXPECT_EQ(Channel.NameTailByte(), 0x99);
    // Options 5: word order option 1, double-word order option 1.
    EXPECT_EQ(Channel.Options(), 5);
    EXPECT_EQ(Channel.DataChannel().WordOrder, 1);
    EXPECT_EQ(Channel.DataChannel().DWordOrder, 1);
    EXPECT_EQ(Channel.Describe()[0].Value, "Weight-1");

    // A failed header read changes nothing but the status.
    AP.Silent = true;
    EXPECT_FALSE(Channel.ReadHeader());
    EXPECT_FALSE(Channel.Status());
    EXPECT_FALSE(Module.ExchangeOk);
    EXPECT_EQ(Channel.DataStartRegister(), 0x4100);
    EXPECT_EQ(Channel.HeaderByte1(), 11);
}

TEST_F(UMMC, OptionsFromOrderChoices)
{
    struct TCase {
        uint16_t A, B;
        uint32_t Expected;
    };
    for (const TCase& c : {TCase{0, 0, 0}, TCase{1, 1, 5}, TCase{0, 3, 3}, TCase{2, 0, 0}, TCase{3, 6, 6},
                           TCase{257, 1, 1029}}) {
        EXPECT_EQ(TUMMCChannel::OptionsFromOrders(c.A, c.B), c.Expected) << c.A << ", " << c.B;
    }
}

TEST_F(UMMC, DataReadHandsOutValuesWhileRegistersRemain)
{
    SetHeader(0x4100, 0);
    ASSERT_TRUE(Channel.ReadHeader());
    const uint16_t data[] = {0xFFFE, 0x1234, 0x5678, 0xBF80, 0x0000, 0x00FF};
    for (uint16_t i = 0; i < 6; ++i) Device.Registers[static_cast<uint16_t>(0x4102 + i)] = data[i];

    ASSERT_TRUE(Channel.ReadData(2, 6));
    EXPECT_EQ(AP.Sent.back(), Frame({3, 3, 0x41, 0x02, 0, 6}));
    EXPECT_EQ(Channel.Remaining(), 6);
    EXPECT_EQ(Channel.TakeInt16(), -2);
    EXPECT_EQ(Channel.TakeUInt32(), 0x12345678u);
    EXPECT_EQ(Channel.TakeFloat(), -1.0f);
    // One register left: a 32-bit value is refused and the register stays for the next take.
    EXPECT_EQ(Channel.TakeInt32(), 0);
    EXPECT_EQ(Channel.Remaining(), 1);
    EXPECT_EQ(Channel.TakeUInt16(), 0x00FF);
    EXPECT_EQ(Channel.TakeUInt16(), 0);

    // Order options apply to what is taken: word 1 exchanges the bytes, double word 1 reverses all.
    ASSERT_TRUE(Channel.WriteOptions(5));
    ASSERT_TRUE(Channel.ReadData(3, 3));
    EXPECT_EQ(Channel.TakeUInt16(), 0x3412);
    EXPECT_EQ(Channel.TakeUInt32(), 0x80BF7856u);

    AP.Silent = true;
    EXPECT_FALSE(Channel.ReadData(2, 2));
    EXPECT_EQ(Channel.Remaining(), 0);
    EXPECT_EQ(Channel.TakeUInt16(), 0);
}

TEST_F(UMMC, HeaderWritesSendOneRequestAndKeepTheValueOnSuccess)
{
    ASSERT_TRUE(Channel.WriteOptions(6));
    EXPECT_EQ(AP.Sent.back(), Frame({3, 16, 0x30, 0x04, 0, 2, 4, 0, 0, 0, 6}));
    EXPECT_EQ(Channel.Options(), 6);
    EXPECT_EQ(Channel.DataChannel().WordOrder, 1);
    EXPECT_EQ(Channel.DataChannel().DWordOrder, 2);
    ASSERT_TRUE(Channel.WriteHeaderByte1(7));
    EXPECT_EQ(AP.Sent.back(), Frame({3, 16, 0x30, 0x01, 0, 1, 2, 0, 7}));
    ASSERT_TRUE(Channel.WriteHeaderByte2(8));
    EXPECT_EQ(AP.Sent.back(), Frame({3, 16, 0x30, 0x02, 0, 1, 2, 0, 8}));
    ASSERT_TRUE(Channel.WriteRegister15(9));
    EXPECT_EQ(AP.Sent.back(), Frame({3, 16, 0x30, 0x0F, 0, 1, 2, 0, 9}));
    EXPECT_EQ(Channel.HeaderByte1(), 7);
    EXPECT_EQ(Channel.HeaderByte2(), 8);
    EXPECT_EQ(Channel.Register15Byte(), 9);

    AP.Silent = true;
    EXPECT_FALSE(Channel.WriteOptions(1));
    EXPECT_FALSE(Channel.WriteHeaderByte1(1));
    EXPECT_FALSE(Channel.WriteRegister15(1));
    EXPECT_FALSE(Module.ExchangeOk);
    EXPECT_EQ(Channel.Options(), 6);
    EXPECT_EQ(Channel.DataChannel().DWordOrder, 2);
    EXPECT_EQ(Channel.HeaderByte1(), 7);
    EXPECT_EQ(Channel.Register15Byte(), 9);
}

TEST_F(UMMC, WriteValueConvertsTheTextForItsType)
{
    struct TCase {
        TUMMCValueType Type;
        const char* Text;
        Bytes Registers;  // the data bytes of the request
    };
    const TCase cases[] = {
        {TUMMCValueType::uvtInt16, "-2", {0xFF, 0xFE}},
        {TUMMCValueType::uvtInt16, "40000", {0, 0}},  // does not fit: 0
        {TUMMCValueType::uvtUInt16, "65535", {0xFF, 0xFF}},
        {TUMMCValueType::uvtUInt16, "-1", {0, 0}},
        {TUMMCValueType::uvtInt32, "-1", {0xFF, 0xFF, 0xFF, 0xFF}},
        {TUMMCValueType::uvtInt32, "2147483648", {0, 0, 0, 0}},
        {TUMMCValueType::uvtUInt32, "4294967295", {0xFF, 0xFF, 0xFF, 0xFF}},
        {TUMMCValueType::uvtUInt32, "0x10203", {0x00, 0x01, 0x02, 0x03}},
        {TUMMCValueType::uvtFloat, "1.5", {0x3F, 0xC0, 0, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        ASSERT_TRUE(Channel.WriteValue(5, c.Text, c.Type));
        const auto n = static_cast<uint8_t>(c.Registers.size() / 2);
        Bytes expected{3, 16, 0x40, 0x05, 0, n, static_cast<uint8_t>(2 * n)};
        expected.insert(expected.end(), c.Registers.begin(), c.Registers.end());
        EXPECT_EQ(AP.Sent.back(), Frame(expected));
    }

    // Texts that are no value are not sent, and pending data of the last read stay.
    ASSERT_TRUE(Channel.ReadData(0, 2));
    const size_t sent = AP.Sent.size();
    EXPECT_FALSE(Channel.WriteValue(0, "abc", TUMMCValueType::uvtInt16));
    EXPECT_FALSE(Channel.WriteValue(0, "1e39", TUMMCValueType::uvtFloat));
    EXPECT_FALSE(Channel.WriteValue(0, "1", static_cast<TUMMCValueType>(5)));
    EXPECT_EQ(AP.Sent.size(), sent);
    EXPECT_EQ(Channel.Remaining(), 2);

    // A write drops the data of the last read: it moved the data channel's offset.
    ASSERT_TRUE(Channel.WriteValue(0, "1", TUMMCValueType::uvtInt16));
    EXPECT_EQ(Channel.Remaining(), 0);
    EXPECT_EQ(Channel.TakeUInt16(), 0);

    // The order options apply to written values as well.
    ASSERT_TRUE(Channel.WriteOptions(4));
    ASSERT_TRUE(Channel.WriteValue(1, "258", TUMMCValueType::uvtUInt16));
    EXPECT_EQ(AP.Sent.back(), Frame({3, 16, 0x40, 0x01, 0, 1, 2, 0x02, 0x01}));
}
