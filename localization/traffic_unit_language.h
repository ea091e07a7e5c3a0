#pragma once
#include <array>
#include <string>

#include "localization/language_set.h"

namespace zevo {

// Texts of the traffic window, and the words its decoder and package list are built from.
struct TTrafficUnitTexts {
    std::string Title;  // window title
    std::string Capture;
    std::string SaveTraffic;
    std::string LoadTraffic;
    std::string DeletePackages;
    std::string Packages;  // page
    std::string Structure;  // page
    std::string DeviceContext;  // page
    std::string ColNumber;
    std::string ColTime;
    std::string ColDirection;
    std::string ColBytes;
    std::string ColNote;
    std::string ColDevice;
    std::string ColObject;
    std::string ColAction;
    std::string AsModbus;
    std::string AsTarkal;
    std::string CopyToClipboard;  // package list
    std::string GridCopyToClipboard;  // hex grid
    std::string CopyAsDelphiArray;
    std::string CopyAsCArray;
    std::string Count;  // status panel 0
    std::string ErrorSavingTraffic;
    std::string ErrorReadingTraffic;
    std::string TrafficFiles;  // file dialog filter name
    // The decoder's and the list's words.
    std::string Read;
    std::string Write;
    std::string Response;
    std::string Request;
    std::string Object;
    std::string Property;
    std::string InitialRegister;
    std::string NumberOfRegisters;
    std::string Data;
    std::string CheckSum;
    std::string Incorrect;
    std::string FunctionError;
    std::string UnknownFormat;
    std::string Incoming;
    std::string Outcoming;
    std::string PackageCorrupted;
    std::string NoPackageSelected;
    std::string Package;  // the array name of the array copies
    std::string Traffic;  // the main window's menu item
    std::string ExportForWireshark;
    std::string WiresharkFiles;  // file dialog filter name
    std::string ErrorExportingTraffic;
    std::string StrayReply;  // the note of a reply that answered another request
    std::string ForeignSender;  // the note of a datagram from another sender than the gateway
    std::string ColReply;  // the package list's column of a request's reply time
    std::string ReplyTo;  // the note of a reply: "Reply to #12"
    std::string Garbage;  // bytes heard on a line that make no frame
    std::string Broadcast;  // a Modbus request to every module
    // How an exchange failed, one text per failure of the bus that can follow a request sent.
    std::string NotSent;
    std::string NoReply;
    std::string IncompleteReply;
    std::string WrongLength;
    std::string BadChecksum;
    std::string Exception;
    std::string ConnectionFailed;
    std::string LineLost;
    std::string ListenToLine;  // the tool bar's command and the title of its dialog
    std::string StopListening;
    std::string Port;
    std::string BaudRate;
    std::string Parity;
    std::string Protocol;
    std::string ReplyTimeout;
    std::string ParityNone;
    std::string ParityOdd;
    std::string ParityEven;
    std::string ParityMark;
    std::string ParitySpace;
    std::string ProtocolAuto;
    std::string Listening;  // the status of a line listened to: "Listening on COM3"
    std::string ListeningStopped;
    std::string CannotListen;  // followed by the port's own error

    static constexpr auto Fields()
    {
        return std::array{
            &TTrafficUnitTexts::Title,
            &TTrafficUnitTexts::Capture,
            &TTrafficUnitTexts::SaveTraffic,
            &TTrafficUnitTexts::LoadTraffic,
            &TTrafficUnitTexts::DeletePackages,
            &TTrafficUnitTexts::Packages,
            &TTrafficUnitTexts::Structure,
            &TTrafficUnitTexts::DeviceContext,
            &TTrafficUnitTexts::ColNumber,
            &TTrafficUnitTexts::ColTime,
            &TTrafficUnitTexts::ColDirection,
            &TTrafficUnitTexts::ColBytes,
            &TTrafficUnitTexts::ColNote,
            &TTrafficUnitTexts::ColDevice,
            &TTrafficUnitTexts::ColObject,
            &TTrafficUnitTexts::ColAction,
            &TTrafficUnitTexts::AsModbus,
            &TTrafficUnitTexts::AsTarkal,
            &TTrafficUnitTexts::CopyToClipboard,
            &TTrafficUnitTexts::GridCopyToClipboard,
            &TTrafficUnitTexts::CopyAsDelphiArray,
            &TTrafficUnitTexts::CopyAsCArray,
            &TTrafficUnitTexts::Count,
            &TTrafficUnitTexts::ErrorSavingTraffic,
            &TTrafficUnitTexts::ErrorReadingTraffic,
            &TTrafficUnitTexts::TrafficFiles,
            &TTrafficUnitTexts::Read,
            &TTrafficUnitTexts::Write,
            &TTrafficUnitTexts::Response,
            &TTrafficUnitTexts::Request,
            &TTrafficUnitTexts::Object,
            &TTrafficUnitTexts::Property,
            &TTrafficUnitTexts::InitialRegister,
            &TTrafficUnitTexts::NumberOfRegisters,
            &TTrafficUnitTexts::Data,
            &TTrafficUnitTexts::CheckSum,
            &TTrafficUnitTexts::Incorrect,
            &TTrafficUnitTexts::FunctionError,
            &TTrafficUnitTexts::UnknownFormat,
            &TTrafficUnitTexts::Incoming,
            &TTrafficUnitTexts::Outcoming,
            &TTrafficUnitTexts::PackageCorrupted,
            &TTrafficUnitTexts::NoPackageSelected,
            &TTrafficUnitTexts::Package,
            &TTrafficUnitTexts::Traffic,
            &TTrafficUnitTexts::ExportForWireshark,
            &TTrafficUnitTexts::WiresharkFiles,
            &TTrafficUnitTexts::ErrorExportingTraffic,
            &TTrafficUnitTexts::StrayReply,
            &TTrafficUnitTexts::ForeignSender,
            &TTrafficUnitTexts::ColReply,
            &TTrafficUnitTexts::ReplyTo,
            &TTrafficUnitTexts::Garbage,
            &TTrafficUnitTexts::Broadcast,
            &TTrafficUnitTexts::NotSent,
            &TTrafficUnitTexts::NoReply,
            &TTrafficUnitTexts::IncompleteReply,
            &TTrafficUnitTexts::WrongLength,
            &TTrafficUnitTexts::BadChecksum,
            &TTrafficUnitTexts::Exception,
            &TTrafficUnitTexts::ConnectionFailed,
            &TTrafficUnitTexts::LineLost,
            &TTrafficUnitTexts::ListenToLine,
            &TTrafficUnitTexts::StopListening,
            &TTrafficUnitTexts::Port,
            &TTrafficUnitTexts::BaudRate,
            &TTrafficUnitTexts::Parity,
            &TTrafficUnitTexts::Protocol,
            &TTrafficUnitTexts::ReplyTimeout,
            &TTrafficUnitTexts::ParityNone,
            &TTrafficUnitTexts::ParityOdd,
            &TTrafficUnitTexts::ParityEven,
            &TTrafficUnitTexts::ParityMark,
            &TTrafficUnitTexts::ParitySpace,
            &TTrafficUnitTexts::ProtocolAuto,
            &TTrafficUnitTexts::Listening,
            &TTrafficUnitTexts::ListeningStopped,
            &TTrafficUnitTexts::CannotListen,
        };
    }
};

using TTrafficUnitLanguage = TLanguageTable<TTrafficUnitTexts>;
using TTrafficUnitLanguageLocalization = TLanguageLocalization<TTrafficUnitTexts>;

// The six tables as written; an empty text is the English one.
const TTrafficUnitLanguageLocalization::TData& TrafficUnitLanguageData();
// The unit's set, following AppLanguage().
TTrafficUnitLanguageLocalization& TrafficUnitLanguage();

}  // namespace zevo
