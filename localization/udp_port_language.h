#pragma once
#include <array>
#include <string>

#include "localization/language_set.h"

namespace zevo {

// Column and panel captions of the UDP connection variant.
struct TUdpPortTexts {
    std::string Host;
    std::string RemotePort;
    std::string LocalPort;
    std::string UseLocalPort;
    std::string Address;
    std::string ExchangeSpeed;
    std::string Protocol;
    std::string DeviceType;
    std::string SerialNumber;
    std::string TransactionCount;
    std::string Connected;

    static constexpr auto Fields()
    {
        return std::array{
            &TUdpPortTexts::Host,
            &TUdpPortTexts::RemotePort,
            &TUdpPortTexts::LocalPort,
            &TUdpPortTexts::UseLocalPort,
            &TUdpPortTexts::Address,
            &TUdpPortTexts::ExchangeSpeed,
            &TUdpPortTexts::Protocol,
            &TUdpPortTexts::DeviceType,
            &TUdpPortTexts::SerialNumber,
            &TUdpPortTexts::TransactionCount,
            &TUdpPortTexts::Connected,
        };
    }
};

using TUdpPortLanguage = TLanguageTable<TUdpPortTexts>;
using TUdpPortLanguageLocalization = TLanguageLocalization<TUdpPortTexts>;

// The six tables as written; an empty text is the English one.
const TUdpPortLanguageLocalization::TData& UdpPortLanguageData();
// The unit's set, following AppLanguage().
TUdpPortLanguageLocalization& UdpPortLanguage();

}  // namespace zevo
