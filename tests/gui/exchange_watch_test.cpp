// The cause a window puts beside a channel's failure text: the line's own verdict on the failed
// exchange (the access point's or the bus's result), in the words the command line uses. Run on an
// in-memory line with a fake clock, so a silent module costs no time.
#include <QtTest>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/exchange_watch.h"
#include "platform/clock.h"
#include "platform/memory_serial_port.h"
#include "protocol/buffer.h"
#include "protocol/tarkal_module.h"
#include "transport/com_port_access_point.h"
#include "transport/exchange_text.h"
#include "transport/power_rs_bus.h"

using namespace zevo;

namespace {

using TBytes = std::vector<uint8_t>;
// The module's side: what it sends back for a request (nothing: silent).
using TAnswer = std::function<TBytes(const TBytes& request)>;

TBytes WithCrc(TBytes frame)
{
    frame.resize(frame.size() + 2);
    PutCrc16(frame.data(), frame.size() - 2);
    return frame;
}

// The request echoed with a value, from another address when from is given.
TBytes TarkalAnswer(const TBytes& request, int from = -1)
{
    TBytes reply(request.begin(), request.begin() + 9);
    if (from >= 0) reply[0] = static_cast<uint8_t>(from);
    reply[8] = 42;
    return WithCrc(reply);
}

// A data module's worth of line: bus and serial access point on an in-memory port, watched as the
// application watches its own, and a protocol module at address 6.
struct TLine {
    explicit TLine(TTransferProtocol protocol)
    {
        auto port = std::make_unique<TMemorySerialPort>(&clock);
        line = port.get();
        bus = std::make_unique<TPowerRsBus>(std::move(port), clock);
        bus->SetPortName("/dev/ttyTEST");
        bus->SetInputTimeout(100);
        ap.SetBus(bus.get());
        ap.SetTryCount(2);
        watch.Watch(*bus);
        watch.Watch(ap, bus.get());
        module.AP = &ap;
        module.Address = 6;
        module.TransferProtocol = protocol;
        line->OnWrite = [this](const TBytes& block) {
            if (answer) {
                const TBytes reply = answer(block);
                if (!reply.empty()) line->Inject(reply, 2);
            }
        };
        bus->OpenPort();
    }
    // Tarkal: object 1, property 9. Modbus RTU: the model word (object 0, property 0), whose
    // registers are the same on every model.
    bool Read()
    {
        int32_t value = 0;
        if (module.TransferProtocol == TTransferProtocol::tpModbus) return module.ReadInteger(0, 0, value);
        return module.ReadInteger(9, 1, value);
    }

    TFakeClock clock;
    TMemorySerialPort* line = nullptr;
    std::unique_ptr<TPowerRsBus> bus;
    TComPortAccessPoint ap;
    TExchangeWatch watch;
    TTarkalModule module{clock};
    TAnswer answer;
};

}  // namespace

Q_DECLARE_METATYPE(TAnswer)

class TExchangeWatchTest : public QObject {
    Q_OBJECT

private slots:
    void CauseOfTheFailedExchange_data();
    void CauseOfTheFailedExchange();
    void AnAcceptedReplyForgetsTheCause();
    void ALostOrClosedLineIsTheCause();
    void ADownLineNamesEveryFailure();
};

void TExchangeWatchTest::CauseOfTheFailedExchange_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<TAnswer>("answer");
    QTest::addColumn<QString>("cause");
    const int tarkal = static_cast<int>(TTransferProtocol::tpTarkal);
    const int modbus = static_cast<int>(TTransferProtocol::tpModbus);

    // What goes out: a Tarkal read of object 1, property 9 at address 6.
    const TBytes request = WithCrc({6, 0, 1, 0, 9, 0, 0, 0, 0});
    const auto hex = [](const TBytes& frame) { return QString::fromStdString(HexText(frame.data(), frame.size())); };

    QTest::newRow("silence") << tarkal << TAnswer() << "no reply from address 0x06 after 2 tries";
    TBytes damaged = TarkalAnswer(request);
    damaged[6] ^= 0x10;  // one bit flipped on the wire
    QTest::newRow("bad checksum") << tarkal << TAnswer([damaged](const TBytes&) { return damaged; })
                                  << "reply failed its checksum (address 0x06, 2 tries): " + hex(damaged);
    // Module 7 answers in place of 6 every time: the wait goes on past each, and ends in silence.
    const TBytes other = TarkalAnswer(request, 7);
    QTest::newRow("stray") << tarkal << TAnswer([](const TBytes& r) { return TarkalAnswer(r, 7); })
                           << "stray reply to the request to address 0x06: it came from address 0x07 (after 2 tries; "
                              "2 stray frames): " + hex(other);
    QTest::newRow("cut short") << tarkal << TAnswer([](const TBytes&) { return TBytes{6, 0, 1, 0}; })
                               << "incomplete reply from address 0x06: 4 bytes, then silence (after 2 tries): 06 00 01 00";
    QTest::newRow("modbus exception") << modbus << TAnswer([](const TBytes&) { return WithCrc({6, 0x83, 2}); })
                                      << "address 0x06 answered with Modbus exception 2 (illegal data address)";
    // Two registers asked, one answered.
    const TBytes oneRegister = WithCrc({6, 0x03, 2, 0, 1});
    QTest::newRow("modbus wrong byte count")
        << modbus << TAnswer([oneRegister](const TBytes&) { return oneRegister; })
        << "stray reply to the request to address 0x06: wrong byte count 2 (after 2 tries; 2 stray frames): " +
               hex(oneRegister);
}

void TExchangeWatchTest::CauseOfTheFailedExchange()
{
    QFETCH(int, protocol);
    QFETCH(TAnswer, answer);
    QFETCH(QString, cause);
    TLine line(static_cast<TTransferProtocol>(protocol));
    line.answer = answer;
    QVERIFY(!line.Read());
    QCOMPARE(QString::fromStdString(line.watch.Cause()), cause);
    QCOMPARE(QString::fromStdString(line.watch.Explain("Hardware's range reading error!")),
             "Hardware's range reading error! (" + cause + ")");
}

void TExchangeWatchTest::AnAcceptedReplyForgetsTheCause()
{
    TLine line(TTransferProtocol::tpTarkal);
    QCOMPARE(QString::fromStdString(line.watch.Explain("Time response reading error!")),
             QString("Time response reading error!"));
    QVERIFY(!line.Read());
    QVERIFY(!line.watch.Cause().empty());
    // A stray frame first, then the answer: the exchange succeeded, nothing is left to explain.
    line.answer = [&line](const TBytes& r) {
        line.line->Inject(TarkalAnswer(r, 7), 1);
        return TarkalAnswer(r);
    };
    QVERIFY(line.Read());
    QVERIFY(line.watch.Cause().empty());
    QCOMPARE(QString::fromStdString(line.watch.Explain("x")), QString("x"));
    // A damaged reply is shown as a reply too, but it is no answer.
    line.answer = [](const TBytes& r) {
        TBytes reply = TarkalAnswer(r);
        reply[7] ^= 1;
        return reply;
    };
    QVERIFY(!line.Read());
    QVERIFY(QString::fromStdString(line.watch.Cause()).startsWith("reply failed its checksum"));
}

void TExchangeWatchTest::ALostOrClosedLineIsTheCause()
{
    TLine line(TTransferProtocol::tpTarkal);
    line.answer = [&line](const TBytes&) {
        line.line->LoseLine("device removed");
        return TBytes{};
    };
    QVERIFY(!line.Read());
    QCOMPARE(QString::fromStdString(line.watch.Cause()), QString("port lost: /dev/ttyTEST: device removed"));
    // Closed, the port sends nothing and says so.
    TLine closed(TTransferProtocol::tpTarkal);
    closed.bus->ClosePort();
    QVERIFY(!closed.Read());
    QCOMPARE(QString::fromStdString(closed.watch.Cause()), QString("the port is not open"));
}

void TExchangeWatchTest::ADownLineNamesEveryFailure()
{
    TLine line(TTransferProtocol::tpTarkal);
    line.watch.SetLineDown("port lost: COM3: hung up");
    QVERIFY(!line.Read());
    QCOMPARE(QString::fromStdString(line.watch.Explain("Result reading error!")),
             QString("Result reading error! (port lost: COM3: hung up)"));
    line.watch.SetLineDown("");
    QCOMPARE(QString::fromStdString(line.watch.Cause()), QString("no reply from address 0x06 after 2 tries"));
}

QTEST_GUILESS_MAIN(TExchangeWatchTest)
#include "exchange_watch_test.moc"
