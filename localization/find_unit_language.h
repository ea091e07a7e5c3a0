#pragma once
#include <array>
#include <string>

#include "localization/language_set.h"

namespace zevo {

// Texts of the scan windows (serial and UDP).
struct Tfind_unitTexts {
    std::string DeviceDetection;  // window title
    std::string CommunicationProtocol;
    std::string ScanMethod;
    std::string InitialAddress;
    std::string Speeds;  // group
    std::string SearchFirstDevice;
    std::string Stop;
    std::string LastAddress;
    std::string CurrentAddress;
    std::string CurrentSpeed;
    std::string ByAddresses;  // scan method
    std::string Close;
    std::string SearchAllDevices;
    std::string AddressRangeError;  // message
    std::string BySpeeds;  // scan method
    std::string Parity;

    static constexpr auto Fields()
    {
        return std::array{
            &Tfind_unitTexts::DeviceDetection,
            &Tfind_unitTexts::CommunicationProtocol,
            &Tfind_unitTexts::ScanMethod,
            &Tfind_unitTexts::InitialAddress,
            &Tfind_unitTexts::Speeds,
            &Tfind_unitTexts::SearchFirstDevice,
            &Tfind_unitTexts::Stop,
            &Tfind_unitTexts::LastAddress,
            &Tfind_unitTexts::CurrentAddress,
            &Tfind_unitTexts::CurrentSpeed,
            &Tfind_unitTexts::ByAddresses,
            &Tfind_unitTexts::Close,
            &Tfind_unitTexts::SearchAllDevices,
            &Tfind_unitTexts::AddressRangeError,
            &Tfind_unitTexts::BySpeeds,
            &Tfind_unitTexts::Parity,
        };
    }
};

using Tfind_unitLanguage = TLanguageTable<Tfind_unitTexts>;
using Tfind_unitLanguageLocalization = TLanguageLocalization<Tfind_unitTexts>;

// The six tables as written; an empty text is the English one.
const Tfind_unitLanguageLocalization::TData& find_unitLanguageData();
// The unit's set, following AppLanguage().
Tfind_unitLanguageLocalization& find_unitLanguage();

}  // namespace zevo
