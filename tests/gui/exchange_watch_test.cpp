// The cause a window puts beside a channel's failure text: what the line did on the failed
// exchange, from the access point's requests and replies and the bus's attempts.
#include <QtTest>

#include <cstdint>
#include <string>
#include <vector>

#include "app/exchange_watch.h"
#include "protocol/buffer.h"

using namespace zevo;

namespace {

using TBytes = std::vector<uint8_t>;

// A Tarkal read of object 1, property 9 at an address, with its CRC.
TBytes TarkalRead(uint8_t address)
{
    TBytes frame{address, 0, 1, 0, 9, 0, 0, 0, 0, 0, 0};
    PutCrc16(frame.data(), 9);
    return frame;
}

TBytes WithCrc(TBytes frame)
{
    frame.resize(frame.size() + 2);
    PutCrc16(frame.data(), frame.size() - 2);
    return frame;
}

}  // namespace

Q_DECLARE_METATYPE(TBytes)

class TExchangeWatchTest : public QObject {
    Q_OBJECT

private slots:
    void CauseOfTheLastAttempt_data();
    void CauseOfTheLastAttempt();
    void AnAcceptedReplyForgetsTheCause();
    void TriesAreCountedPerExchange();
};

void TExchangeWatchTest::CauseOfTheLastAttempt_data()
{
    QTest::addColumn<TBytes>("request");
    QTest::addColumn<TBytes>("received");
    QTest::addColumn<QString>("cause");

    const TBytes tarkal = TarkalRead(6);
    QTest::newRow("silence") << tarkal << TBytes{} << "no reply from address 0x06 after 2 tries";
    TBytes corrupt = TarkalRead(6);
    corrupt[6] ^= 0x10;  // one bit flipped on the wire
    QTest::newRow("bad checksum") << tarkal << corrupt << "reply from address 0x06 failed its checksum (after 2 tries)";
    QTest::newRow("stray") << tarkal << TarkalRead(7) << "stray reply from address 0x07 to a request for 0x06";
    QTest::newRow("cut short") << tarkal << TBytes{6, 0, 1, 0} << "incomplete reply from address 0x06 (4 bytes) after 2 tries";
    // Modbus RTU: read 2 holding registers from 0x11; the module answers exception 2.
    const TBytes modbus = WithCrc({0x11, 0x03, 0x00, 0x10, 0x00, 0x02});
    QTest::newRow("modbus exception") << modbus << WithCrc({0x11, 0x83, 0x02})
                                      << "address 0x11 answered with Modbus exception 2 (illegal data address)";
    QTest::newRow("modbus short") << modbus << WithCrc({0x11, 0x03, 0x04, 0x00})
                                  << "address 0x11 answered something else than was asked";
    QTest::newRow("modbus partial") << modbus << TBytes{0x11, 0x03, 0x04, 0x00, 0x01}
                                    << "incomplete reply from address 0x11 (5 bytes) after 2 tries";
}

void TExchangeWatchTest::CauseOfTheLastAttempt()
{
    QFETCH(TBytes, request);
    QFETCH(TBytes, received);
    QFETCH(QString, cause);
    TExchangeWatch watch;
    // Two attempts of the access point, each run by the bus once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        watch.Request(request.data(), request.size(), 2);
        watch.Attempt(request.data(), request.size(), received.data(), received.size());
    }
    QCOMPARE(QString::fromStdString(watch.Cause()), cause);
    QCOMPARE(QString::fromStdString(watch.Explain("Hardware's range reading error!")),
             "Hardware's range reading error! (" + cause + ")");
}

void TExchangeWatchTest::AnAcceptedReplyForgetsTheCause()
{
    TExchangeWatch watch;
    QCOMPARE(QString::fromStdString(watch.Explain("Time response reading error!")),
             QString("Time response reading error!"));
    const TBytes request = TarkalRead(2);
    watch.Request(request.data(), request.size(), 1);
    QVERIFY(!watch.Cause().empty());
    watch.Reply();
    QVERIFY(watch.Cause().empty());
    QCOMPARE(QString::fromStdString(watch.Explain("x")), QString("x"));
}

void TExchangeWatchTest::TriesAreCountedPerExchange()
{
    TExchangeWatch watch;
    const TBytes request = TarkalRead(3);
    // Three polls of the same property, two attempts each, none answered: each poll is its own
    // exchange of two tries, not one of six.
    for (int i = 0; i < 6; ++i) watch.Request(request.data(), request.size(), 2);
    QCOMPARE(QString::fromStdString(watch.Cause()), QString("no reply from address 0x03 after 2 tries"));
    // Another request starts again.
    const TBytes other = TarkalRead(4);
    watch.Request(other.data(), other.size(), 2);
    QCOMPARE(QString::fromStdString(watch.Cause()), QString("no reply from address 0x04 after 1 try"));
}

QTEST_GUILESS_MAIN(TExchangeWatchTest)
#include "exchange_watch_test.moc"
