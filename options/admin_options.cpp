#include "options/admin_options.h"

namespace zevo {

namespace {

bool ValidTimeout(int value) { return value >= 20 && value <= 10000; }

}  // namespace

// ---------------------------------------------------------------- serial access point

TComPortAPOptions::TComPortAPOptions(TXMLClass* owner) : TXMLClass(owner) { TComPortAPOptions::Reset(); }

const TXMLPropertyTable& TComPortAPOptions::Properties() const
{
    using T = TComPortAPOptions;
    static const TXMLPropertyTable table = {
        IntegerProperty("Port", &T::Port, &T::SetPort),
        IntegerProperty("RateID", &T::RateID, &T::SetRateID),
        IntegerProperty("ParityID", &T::ParityID, &T::SetParityID),
        IntegerProperty("RTSMode", &T::RTSMode, &T::SetRTSMode),
        IntegerProperty("Timeout", &T::Timeout, &T::SetTimeout),
        IntegerProperty("StopBitsID", &T::StopBitsID, &T::SetStopBitsID),
        BooleanProperty("Reconnect", &T::Reconnect, &T::SetReconnect),
    };
    return table;
}

void TComPortAPOptions::Reset()
{
    FPort = 1;
    FRateID = 6;
    FParityID = 0;
    FRTSMode = 2;
    FTimeout = 50;
    FStopBitsID = 0;
    FReconnect = false;
}

// Only the three modes the line driver knows; a negative mode from a hand-edited file would reach
// the port as an unknown RTS control just like one above 2.
void TComPortAPOptions::SetRTSMode(int value)
{
    if (value >= 0 && value <= 2)
        FRTSMode = value;
}

void TComPortAPOptions::SetTimeout(int value)
{
    if (ValidTimeout(value))
        FTimeout = value;
}

// ---------------------------------------------------------------- UDP access point

TUdpPortAPOptions::TUdpPortAPOptions(TXMLClass* owner) : TXMLClass(owner) { TUdpPortAPOptions::Reset(); }

const TXMLPropertyTable& TUdpPortAPOptions::Properties() const
{
    using T = TUdpPortAPOptions;
    static const TXMLPropertyTable table = {
        StringProperty("Host", &T::Host, &T::SetHost),
        IntegerProperty("RemoutePort", &T::RemoutePort, &T::SetRemoutePort),
        BooleanProperty("UseLocalPort", &T::UseLocalPort, &T::SetUseLocalPort),
        IntegerProperty("LocalPort", &T::LocalPort, &T::SetLocalPort),
        IntegerProperty("Timeout", &T::Timeout, &T::SetTimeout),
    };
    return table;
}

void TUdpPortAPOptions::Reset()
{
    FHost = kDefaultGatewayHost;
    FRemoutePort = 8080;
    FUseLocalPort = true;
    FLocalPort = 8080;
    FTimeout = 100;
}

void TUdpPortAPOptions::SetTimeout(int value)
{
    if (ValidTimeout(value))
        FTimeout = value;
}

// ---------------------------------------------------------------- TCP access point

TTcpPortAPOptions::TTcpPortAPOptions(TXMLClass* owner) : TXMLClass(owner) { TTcpPortAPOptions::Reset(); }

const TXMLPropertyTable& TTcpPortAPOptions::Properties() const
{
    using T = TTcpPortAPOptions;
    static const TXMLPropertyTable table = {
        StringProperty("Host", &T::Host, &T::SetHost),
        IntegerProperty("RemoutePort", &T::RemoutePort, &T::SetRemoutePort),
    };
    return table;
}

void TTcpPortAPOptions::Reset()
{
    FHost = kDefaultGatewayHost;
    FRemoutePort = 8081;
}

// ---------------------------------------------------------------- access points

TAccessPointsOptions::TAccessPointsOptions(TXMLClass* owner)
    : TXMLClass(owner),
      FComPortAPOptions(std::make_unique<TComPortAPOptions>(this)),
      FTcpPortAPOptions(std::make_unique<TTcpPortAPOptions>(this)),
      FUdpPortAPOptions(std::make_unique<TUdpPortAPOptions>(this))
{
    TAccessPointsOptions::Reset();
}

const TXMLPropertyTable& TAccessPointsOptions::Properties() const
{
    using T = TAccessPointsOptions;
    static const TXMLPropertyTable table = {
        ObjectProperty("ComPortAPOptions", &T::ComPortAPOptions),
        ObjectProperty("UdpPortAPOptions", &T::UdpPortAPOptions),
        ObjectProperty("TcpPortAPOptions", &T::TcpPortAPOptions),
        IntegerProperty("AccessPointID", &T::AccessPointID, &T::SetAccessPointID),
    };
    return table;
}

void TAccessPointsOptions::Reset()
{
    FComPortAPOptions->Reset();
    FTcpPortAPOptions->Reset();
    FUdpPortAPOptions->Reset();
    FAccessPointID = 0;
}

// ---------------------------------------------------------------- emulator

TEmulatorOptions::TEmulatorOptions(TXMLClass* owner) : TXMLClass(owner) { TEmulatorOptions::Reset(); }

const TXMLPropertyTable& TEmulatorOptions::Properties() const
{
    using T = TEmulatorOptions;
    static const TXMLPropertyTable table = {
        IntegerProperty("Port", &T::Port, &T::SetPort),
        IntegerProperty("RateID", &T::RateID, &T::SetRateID),
        IntegerProperty("Protocol", &T::Protocol, &T::SetProtocol),
    };
    return table;
}

void TEmulatorOptions::Reset()
{
    FPort = 1;
    FRateID = 6;
    FProtocol = 0;
}

// ---------------------------------------------------------------- root

TAdminOptions::TAdminOptions(TXMLClass* owner)
    : TXMLClass(owner),
      FEmulatorPoints(std::make_unique<TEmulatorOptions>(this)),
      FAccessPoints(std::make_unique<TAccessPointsOptions>(this)),
      FTrafficListen(std::make_unique<TTrafficListenOptions>(this))
{
    TAdminOptions::Reset();
}

const TXMLPropertyTable& TAdminOptions::Properties() const
{
    using T = TAdminOptions;
    static const TXMLPropertyTable table = {
        IntegerProperty("LanguageID", &T::LanguageID, &T::SetLanguageID),
        BooleanProperty("LiteVersion", &T::LiteVersion, &T::SetLiteVersion),
        ObjectProperty("EmulatorPoints", &T::EmulatorPoints),
        ObjectProperty("AccessPoints", &T::AccessPoints),
        BooleanProperty("TrafficCapture", &T::TrafficCapture, &T::SetTrafficCapture),
        ObjectProperty("TrafficListen", &T::TrafficListen),
    };
    return table;
}

void TAdminOptions::Reset()
{
    FLanguageID = 0;
    FLiteVersion = false;
    FTrafficCapture = true;
    FEmulatorPoints->Reset();
    FAccessPoints->Reset();
    FTrafficListen->Reset();
}

// ---------------------------------------------------------------- traffic window's listening

TTrafficListenOptions::TTrafficListenOptions(TXMLClass* owner) : TXMLClass(owner) { TTrafficListenOptions::Reset(); }

const TXMLPropertyTable& TTrafficListenOptions::Properties() const
{
    using T = TTrafficListenOptions;
    static const TXMLPropertyTable table = {
        StringProperty("Port", &T::Port, &T::SetPort),
        IntegerProperty("Baud", &T::Baud, &T::SetBaud),
        IntegerProperty("ParityID", &T::ParityID, &T::SetParityID),
        IntegerProperty("StopBitsID", &T::StopBitsID, &T::SetStopBitsID),
        IntegerProperty("Protocol", &T::Protocol, &T::SetProtocol),
        IntegerProperty("Timeout", &T::Timeout, &T::SetTimeout),
    };
    return table;
}

void TTrafficListenOptions::Reset()
{
    FPort.clear();
    FBaud = 9600;
    FParityID = 0;
    FStopBitsID = 0;
    FProtocol = 2;
    FTimeout = 1000;
}

// A hand-edited or damaged file keeps the previous value rather than reaching the port with it.
void TTrafficListenOptions::SetBaud(int value)
{
    if (value >= 50 && value <= 4000000) FBaud = value;
}

void TTrafficListenOptions::SetParityID(int value)
{
    if (value >= 0 && value <= 4) FParityID = value;
}

void TTrafficListenOptions::SetStopBitsID(int value)
{
    if (value >= 0 && value <= 2) FStopBitsID = value;
}

void TTrafficListenOptions::SetProtocol(int value)
{
    if (value >= 0 && value <= 2) FProtocol = value;
}

void TTrafficListenOptions::SetTimeout(int value)
{
    if (value >= 1 && value <= 60000) FTimeout = value;
}

}  // namespace zevo
