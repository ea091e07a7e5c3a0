#pragma once
#include <array>
#include <string>

#include "localization/language_set.h"

namespace zevo {

// Texts of the main window: its caption, commands, menus, tool-bar hints, messages, the serial
// connection's list columns and status panels, and the small windows it opens itself (ranges
// list, About).
struct TMainUnitTexts {
    std::string Caption;
    std::string Exit;
    std::string BusMenu;
    std::string BusSettings;
    std::string BusConnect;
    std::string DevicesMenu;
    std::string FindDevices;
    std::string FindBtn;
    std::string DevSettings;
    std::string GroupSettings;
    std::string ServiceMenu;
    std::string ConnectionTest;
    std::string VirtualTools;
    std::string Generator;
    std::string Tester;
    std::string RemoteContact;
    std::string ChangeMode;
    std::string RangesList;
    std::string Traffic;
    std::string Help;
    std::string About;
    std::string Emulator;
    std::string Connection;       // the tool-bar check button
    std::string BusState;         // its hint
    std::string BusSettingsHint;  // hint of the access-point button
    std::string Applications;
    // Lite mode confirmations: the first two are one question, a blank line between them.
    std::string EnableLiteMode;
    std::string FlashUnavailableInLite;
    std::string EnableAdvancedMode;
    std::string GroupSameTypeOnly;
    std::string GroupLocked;
    // After new communication settings: four lines, the last two joined by a blank.
    std::string ChangingSystemParameters;
    std::string RescanBus;
    std::string AfterDeviceDetecting;
    std::string SaveParametersIntoFlash;
    std::string SettingsNotAccepted;
    // "property 3 not written": {} stands for the property's number.
    std::string PropertyNotWritten;
    // Serial connection: list columns and status panels.
    std::string Address;
    std::string BaudRate;
    std::string Protocol;
    std::string DeviceType;
    std::string SerialNumber;
    std::string Port;
    std::string State;
    std::string Connected;
    std::string Disconnected;
    // A connected line whose port went away, and the wait for it to come back.
    std::string PortLost;
    std::string WaitingForPort;
    std::string ReconnectWhenBack;
    // What a window that polls says when it stops because the line is down.
    std::string StoppedLineDown;
    // The serial port's words for a loss ("port lost: NAME: CAUSE"), in the order LossText knows them.
    std::string LostPrefix;
    std::string LostHungUpPty;
    std::string LostHungUp;
    std::string LostDeviceRemoved;
    std::string LostDescriptor;
    std::string LostLineError;
    // The summary after a scan and its hint.
    std::string ScanFound;
    std::string ScanNothingFound;
    std::string ScanAsked;
    std::string ScanStoppedAfter;
    std::string ScanMissedHint;
    // The unit of a line's speed, after the number ("9600 bit/s").
    std::string BitsPerSecond;
    std::string ComPortConnectionError;
    // Message boxes.
    std::string Confirmation;
    std::string Information;
    std::string Error;
    std::string Yes;
    std::string No;
    std::string Ok;
    std::string Close;
    std::string NotAvailable;
    // Ranges list window.
    std::string RangesListTitle;
    std::string RangeCode;
    std::string RangeName;
    std::string RangeKind;
    std::string LowerLimit;
    std::string UpperLimit;
    std::string RangeUnit;
    // Connection test window.
    std::string TestConnectionTitle;
    std::string TransactionCount;
    std::string ErrorCount;
    // About window.
    std::string AboutTitle;
    std::string Version;
    std::string AboutNote;

    static constexpr auto Fields()
    {
        return std::array{
            &TMainUnitTexts::Caption,
            &TMainUnitTexts::Exit,
            &TMainUnitTexts::BusMenu,
            &TMainUnitTexts::BusSettings,
            &TMainUnitTexts::BusConnect,
            &TMainUnitTexts::DevicesMenu,
            &TMainUnitTexts::FindDevices,
            &TMainUnitTexts::FindBtn,
            &TMainUnitTexts::DevSettings,
            &TMainUnitTexts::GroupSettings,
            &TMainUnitTexts::ServiceMenu,
            &TMainUnitTexts::ConnectionTest,
            &TMainUnitTexts::VirtualTools,
            &TMainUnitTexts::Generator,
            &TMainUnitTexts::Tester,
            &TMainUnitTexts::RemoteContact,
            &TMainUnitTexts::ChangeMode,
            &TMainUnitTexts::RangesList,
            &TMainUnitTexts::Traffic,
            &TMainUnitTexts::Help,
            &TMainUnitTexts::About,
            &TMainUnitTexts::Emulator,
            &TMainUnitTexts::Connection,
            &TMainUnitTexts::BusState,
            &TMainUnitTexts::BusSettingsHint,
            &TMainUnitTexts::Applications,
            &TMainUnitTexts::EnableLiteMode,
            &TMainUnitTexts::FlashUnavailableInLite,
            &TMainUnitTexts::EnableAdvancedMode,
            &TMainUnitTexts::GroupSameTypeOnly,
            &TMainUnitTexts::GroupLocked,
            &TMainUnitTexts::ChangingSystemParameters,
            &TMainUnitTexts::RescanBus,
            &TMainUnitTexts::AfterDeviceDetecting,
            &TMainUnitTexts::SaveParametersIntoFlash,
            &TMainUnitTexts::SettingsNotAccepted,
            &TMainUnitTexts::PropertyNotWritten,
            &TMainUnitTexts::Address,
            &TMainUnitTexts::BaudRate,
            &TMainUnitTexts::Protocol,
            &TMainUnitTexts::DeviceType,
            &TMainUnitTexts::SerialNumber,
            &TMainUnitTexts::Port,
            &TMainUnitTexts::State,
            &TMainUnitTexts::Connected,
            &TMainUnitTexts::Disconnected,
            &TMainUnitTexts::PortLost,
            &TMainUnitTexts::WaitingForPort,
            &TMainUnitTexts::ReconnectWhenBack,
            &TMainUnitTexts::StoppedLineDown,
            &TMainUnitTexts::LostPrefix,
            &TMainUnitTexts::LostHungUpPty,
            &TMainUnitTexts::LostHungUp,
            &TMainUnitTexts::LostDeviceRemoved,
            &TMainUnitTexts::LostDescriptor,
            &TMainUnitTexts::LostLineError,
            &TMainUnitTexts::ScanFound,
            &TMainUnitTexts::ScanNothingFound,
            &TMainUnitTexts::ScanAsked,
            &TMainUnitTexts::ScanStoppedAfter,
            &TMainUnitTexts::ScanMissedHint,
            &TMainUnitTexts::BitsPerSecond,
            &TMainUnitTexts::ComPortConnectionError,
            &TMainUnitTexts::Confirmation,
            &TMainUnitTexts::Information,
            &TMainUnitTexts::Error,
            &TMainUnitTexts::Yes,
            &TMainUnitTexts::No,
            &TMainUnitTexts::Ok,
            &TMainUnitTexts::Close,
            &TMainUnitTexts::NotAvailable,
            &TMainUnitTexts::RangesListTitle,
            &TMainUnitTexts::RangeCode,
            &TMainUnitTexts::RangeName,
            &TMainUnitTexts::RangeKind,
            &TMainUnitTexts::LowerLimit,
            &TMainUnitTexts::UpperLimit,
            &TMainUnitTexts::RangeUnit,
            &TMainUnitTexts::TestConnectionTitle,
            &TMainUnitTexts::TransactionCount,
            &TMainUnitTexts::ErrorCount,
            &TMainUnitTexts::AboutTitle,
            &TMainUnitTexts::Version,
            &TMainUnitTexts::AboutNote,
        };
    }
};

using TMainUnitLanguage = TLanguageTable<TMainUnitTexts>;
using TMainUnitLanguageLocalization = TLanguageLocalization<TMainUnitTexts>;

// The six tables as written; an empty text is the English one.
const TMainUnitLanguageLocalization::TData& MainUnitLanguageData();
// The unit's set, following AppLanguage().
TMainUnitLanguageLocalization& MainUnitLanguage();

// A lost port's cause as the serial port names it ("port lost: COM3: device removed"), in the current
// language as far as its words are known; any other text as it stands.
// withPrefix false leaves out the leading "port lost: " for a place that says so already ("COM3:
// device removed" beside a State panel that reads "Port lost").
std::string LossText(const std::string& lineError, bool withPrefix = true);
// The same in the words of one language's table.
std::string LossTextIn(const TMainUnitTexts& texts, const std::string& lineError, bool withPrefix = true);

}  // namespace zevo
