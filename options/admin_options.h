#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "options/xml_class.h"

namespace zevo {

// The gateway address the UDP and TCP access points start with.
inline constexpr const char* kDefaultGatewayHost = "192.168.0.100";

// Serial access point.
class TComPortAPOptions : public TXMLClass {
public:
    explicit TComPortAPOptions(TXMLClass* owner = nullptr);

    std::string_view ClassName() const override { return "TComPortAPOptions"; }
    const TXMLPropertyTable& Properties() const override;
    void Reset() override;

    // Zero-based COM port index (1 = COM2).
    int Port() const { return FPort; }
    void SetPort(int value) { FPort = value; }
    // Serial rate code - 1 (6 = 9600 bit/s).
    int RateID() const { return FRateID; }
    void SetRateID(int value) { FRateID = value; }
    // 0 none, 1 odd, 2 even, 3 mark, 4 space.
    int ParityID() const { return FParityID; }
    void SetParityID(int value) { FParityID = value; }
    // 0 RTS low, 1 RTS high, 2 RTS toggled; any other value is ignored.
    int RTSMode() const { return FRTSMode; }
    void SetRTSMode(int value);
    // Reply time-out, ms; a value outside 20..10000 is ignored.
    int Timeout() const { return FTimeout; }
    void SetTimeout(int value);
    // 0 one, 1 one and a half, 2 two stop bits.
    int StopBitsID() const { return FStopBitsID; }
    void SetStopBitsID(int value) { FStopBitsID = value; }
    // A connected line whose port goes away (adapter pulled, emulator ended) is waited for and opened
    // again when it returns, instead of being left closed.
    bool Reconnect() const { return FReconnect; }
    void SetReconnect(bool value) { FReconnect = value; }

private:
    int FPort = 1;
    int FRateID = 6;
    int FParityID = 0;
    int FRTSMode = 2;
    int FTimeout = 50;
    int FStopBitsID = 0;
    bool FReconnect = false;
};

// UDP access point.
class TUdpPortAPOptions : public TXMLClass {
public:
    explicit TUdpPortAPOptions(TXMLClass* owner = nullptr);

    std::string_view ClassName() const override { return "TUdpPortAPOptions"; }
    const TXMLPropertyTable& Properties() const override;
    void Reset() override;

    const std::string& Host() const { return FHost; }
    void SetHost(const std::string& value) { FHost = value; }
    uint16_t RemoutePort() const { return FRemoutePort; }
    void SetRemoutePort(uint16_t value) { FRemoutePort = value; }
    bool UseLocalPort() const { return FUseLocalPort; }
    void SetUseLocalPort(bool value) { FUseLocalPort = value; }
    uint16_t LocalPort() const { return FLocalPort; }
    void SetLocalPort(uint16_t value) { FLocalPort = value; }
    // Reply time-out, ms; a value outside 20..10000 is ignored.
    int Timeout() const { return FTimeout; }
    void SetTimeout(int value);

private:
    std::string FHost = kDefaultGatewayHost;
    uint16_t FRemoutePort = 8080;
    bool FUseLocalPort = true;
    uint16_t FLocalPort = 8080;
    int FTimeout = 100;
};

// TCP access point.
class TTcpPortAPOptions : public TXMLClass {
public:
    explicit TTcpPortAPOptions(TXMLClass* owner = nullptr);

    std::string_view ClassName() const override { return "TTcpPortAPOptions"; }
    const TXMLPropertyTable& Properties() const override;
    void Reset() override;

    const std::string& Host() const { return FHost; }
    void SetHost(const std::string& value) { FHost = value; }
    uint16_t RemoutePort() const { return FRemoutePort; }
    void SetRemoutePort(uint16_t value) { FRemoutePort = value; }

private:
    std::string FHost = kDefaultGatewayHost;
    uint16_t FRemoutePort = 8081;
};

// The access points and which one is in use.
class TAccessPointsOptions : public TXMLClass {
public:
    explicit TAccessPointsOptions(TXMLClass* owner = nullptr);

    std::string_view ClassName() const override { return "TAccessPointsOptions"; }
    const TXMLPropertyTable& Properties() const override;
    void Reset() override;

    TComPortAPOptions* ComPortAPOptions() const { return FComPortAPOptions.get(); }
    TUdpPortAPOptions* UdpPortAPOptions() const { return FUdpPortAPOptions.get(); }
    TTcpPortAPOptions* TcpPortAPOptions() const { return FTcpPortAPOptions.get(); }
    // Connection in use at start-up: 0 COM port, 1 TCP port, 2 UDP port.
    int AccessPointID() const { return FAccessPointID; }
    void SetAccessPointID(int value) { FAccessPointID = value; }

private:
    std::unique_ptr<TComPortAPOptions> FComPortAPOptions;
    std::unique_ptr<TTcpPortAPOptions> FTcpPortAPOptions;
    std::unique_ptr<TUdpPortAPOptions> FUdpPortAPOptions;
    int FAccessPointID = 0;
};

// The serial side of the device emulator; plain stores.
class TEmulatorOptions : public TXMLClass {
public:
    explicit TEmulatorOptions(TXMLClass* owner = nullptr);

    std::string_view ClassName() const override { return "TEmulatorOptions"; }
    const TXMLPropertyTable& Properties() const override;
    void Reset() override;

    int Port() const { return FPort; }
    void SetPort(int value) { FPort = value; }
    int RateID() const { return FRateID; }
    void SetRateID(int value) { FRateID = value; }
    int Protocol() const { return FProtocol; }
    void SetProtocol(int value) { FProtocol = value; }

private:
    int FPort = 1;
    int FRateID = 6;
    int FProtocol = 0;
};

// The line the traffic window last listened to, offered again the next time.
class TTrafficListenOptions : public TXMLClass {
public:
    explicit TTrafficListenOptions(TXMLClass* owner = nullptr);

    std::string_view ClassName() const override { return "TTrafficListenOptions"; }
    const TXMLPropertyTable& Properties() const override;
    void Reset() override;

    // The port as the user named it (COM3, /dev/ttyUSB0); empty: never listened.
    const std::string& Port() const { return FPort; }
    void SetPort(const std::string& value) { FPort = value; }
    // Bit/s; a value outside 50..4000000 is ignored.
    int Baud() const { return FBaud; }
    void SetBaud(int value);
    // 0 none, 1 odd, 2 even, 3 mark, 4 space; any other value is ignored.
    int ParityID() const { return FParityID; }
    void SetParityID(int value);
    // 0 one, 1 one and a half, 2 two stop bits; any other value is ignored.
    int StopBitsID() const { return FStopBitsID; }
    void SetStopBitsID(int value);
    // 0 Tarkal, 1 Modbus RTU, 2 told from the frames; any other value is ignored.
    int Protocol() const { return FProtocol; }
    void SetProtocol(int value);
    // How long a request waits for its reply, ms; a value outside 1..60000 is ignored.
    int Timeout() const { return FTimeout; }
    void SetTimeout(int value);

private:
    std::string FPort;
    int FBaud = 9600;
    int FParityID = 0;
    int FStopBitsID = 0;
    int FProtocol = 2;
    int FTimeout = 1000;
};

// Root of the options tree.
class TAdminOptions : public TXMLClass {
public:
    explicit TAdminOptions(TXMLClass* owner = nullptr);

    std::string_view ClassName() const override { return "TAdminOptions"; }
    const TXMLPropertyTable& Properties() const override;
    void Reset() override;

    // Interface language; the main window takes anything but 9 and 34 as 9.
    int LanguageID() const { return FLanguageID; }
    void SetLanguageID(int value) { FLanguageID = value; }
    // Restricted mode: no flash-memory work and fewer configuration writes.
    bool LiteVersion() const { return FLiteVersion; }
    void SetLiteVersion(bool value) { FLiteVersion = value; }
    TEmulatorOptions* EmulatorPoints() const { return FEmulatorPoints.get(); }
    TAccessPointsOptions* AccessPoints() const { return FAccessPoints.get(); }
    // Whether opening the traffic window starts capturing the connection's frames: the user's last
    // choice of its "Capture".
    bool TrafficCapture() const { return FTrafficCapture; }
    void SetTrafficCapture(bool value) { FTrafficCapture = value; }
    TTrafficListenOptions* TrafficListen() const { return FTrafficListen.get(); }

private:
    int FLanguageID = 0;
    bool FLiteVersion = false;
    bool FTrafficCapture = true;
    std::unique_ptr<TEmulatorOptions> FEmulatorPoints;
    std::unique_ptr<TAccessPointsOptions> FAccessPoints;
    std::unique_ptr<TTrafficListenOptions> FTrafficListen;
};

}  // namespace zevo
