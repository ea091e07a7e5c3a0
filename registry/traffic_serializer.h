#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "registry/traffic_decoder.h"

// Recording files of the traffic monitor:
//
//   <?xml version="1.0" encoding="windows-1251"?>
//   <traffic>
//     <master_port>0</master_port>          serial port number, 0 = COM1
//     <protocol>1</protocol>                0 Tarkal, 1 Modbus RTU
//     <package>                             one per frame, oldest first
//       <time_stamp>2025-03-14 10:15:42</time_stamp>
//       <port>0</port>                      0 request sent, 1 reply received
//       <data>010300000002C40B</data>
//     </package>
//   </traffic>
//
// Everything written is ASCII, so the declared code page never changes a byte.

namespace zevo {

class TPackageContainer;

// The date-time text of the package list and of the files, to the second. It does not follow the
// process locale, so a file loads wherever it was written.
std::string TrafficTimeText(TDateTime value);
// Reads TrafficTimeText's form back; false for anything else or an impossible date.
bool ParseTrafficTime(std::string_view text, TDateTime& value);

class TTrafficSerializer {
public:
    // The document text of a recording.
    static std::string SaveToText(const TPackageContainer& container, TTrafficMode mode, uint8_t masterPort);
    // False (with the reason in why) when the file cannot be written.
    static bool Save(const std::string& path, const TPackageContainer& container, TTrafficMode mode,
                     uint8_t masterPort, std::string* why = nullptr);

    // Reads mode and master port first, then adds every package through the container (so its
    // notification sees each one). A package whose data is not an even, non-empty run of hex digit
    // pairs (of at most 65535 bytes) is skipped; a package without a time stamp is stamped with the
    // clock's date-time. Fails on text that is not a recording, a missing or malformed mode or port,
    // or a time stamp that does not read; the packages added before the failure stay.
    static bool LoadFromText(std::string_view text, TPackageContainer& container, TTrafficMode& mode,
                             uint8_t& masterPort, TClock& clock = SystemClock(), std::string* why = nullptr);
    static bool Load(const std::string& path, TPackageContainer& container, TTrafficMode& mode,
                     uint8_t& masterPort, TClock& clock = SystemClock(), std::string* why = nullptr);
};

}  // namespace zevo
