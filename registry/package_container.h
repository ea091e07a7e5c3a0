#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "registry/traffic_decoder.h"
#include "transport/reply_rule.h"

// The traffic monitor below its window: the recorded frames, the rules of the package list (row
// numbers, notes, the row limit), the capture switch and the hook on the access points. The window
// mirrors what these report; the CLI uses the same objects to record a session and to print a file.

namespace zevo {

class TAccessPoint;
class TDeviceList;
class TXMLProfileLoader;

// One recorded frame.
class TContainerItem {
public:
    TContainerItem(uint8_t direction, const uint8_t* bytes, uint16_t length, TDateTime timeStamp);

    TDateTime TimeStamp() const { return FTimeStamp; }
    // 0 a request sent, 1 a reply received, as the access point reported it.
    uint8_t Direction() const { return FDirection; }
    uint16_t Length() const { return static_cast<uint16_t>(FData.size()); }
    std::span<const uint8_t> Data() const { return FData; }

private:
    TDateTime FTimeStamp;
    uint8_t FDirection;
    std::vector<uint8_t> FData;
};

// The recorded frames in arrival order.
class TPackageContainer {
public:
    using TItemAdded = std::function<void(TContainerItem* item)>;

    TPackageContainer() = default;
    TPackageContainer(const TPackageContainer&) = delete;
    TPackageContainer& operator=(const TPackageContainer&) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    // nullptr outside 0..Count()-1.
    TContainerItem* Items(int index) const;
    void Clear() { FItems.clear(); }
    // Copies length bytes (bytes may be null when length is 0), appends the new item, then tells
    // OnItemAdded. The handler may drop the earlier items (KeepNewest); the new item stays valid.
    TContainerItem* Add(uint8_t direction, const uint8_t* bytes, uint16_t length, TDateTime timeStamp);
    // Frees every item but the newest.
    void KeepNewest();

    TItemAdded OnItemAdded;

private:
    std::vector<std::unique_ptr<TContainerItem>> FItems;
};

// The texts of one row of the package list.
struct TTrafficRow {
    std::string Number;
    // The time of day to the millisecond; Stamp is the whole date-time (as a recording file keeps it).
    std::string Time;
    std::string Direction;
    std::string Bytes;
    // A request's reply time in ms ("21.6"), once its reply came and both times are known.
    std::string ReplyMs;
    std::string Note;
    std::string Stamp;
};

// The list's time of day, to the millisecond: "10:15:42.250".
std::string TrafficRowTimeText(TDateTime value);

// The selected frame decoded: the tree and the device-context list.
struct TTrafficView {
    std::vector<TTrafficNode> Nodes;
    std::vector<TDeviceContextRow> Context;
};

// The traffic window's state without its widgets: the container, the list's rules, the decoding mode,
// the master port and the capture switch. Every added frame, captured or loaded, goes through the
// same rules.
class TTrafficMonitor {
public:
    // The list holds at most this many rows; the frame after them starts a fresh list.
    static constexpr uint16_t RowLimit = 2000;

    TTrafficMonitor();
    TTrafficMonitor(const TTrafficMonitor&) = delete;
    TTrafficMonitor& operator=(const TTrafficMonitor&) = delete;

    TPackageContainer& Container() { return *FContainer; }
    const TPackageContainer& Container() const { return *FContainer; }

    // Appends a frame; the container's notification lists it. tickUs: when it passed the line, on
    // a monotonic clock in microseconds (none for a frame read from a file), for the reply time.
    //
    // Every request is paired with what came of it: the reply that follows it (noted "Reply to #N",
    // the reply time on the request's row), and once the exchange's end is told (AttemptEnded) the
    // failure in the bus's words ("No reply", "Bad checksum"...). A request followed by another
    // request with no reply between them had none; a Modbus request to address 0 waits for none.
    void AddFrame(uint8_t direction, const uint8_t* bytes, uint16_t length, TDateTime timeStamp,
                  std::optional<uint64_t> tickUs = std::nullopt);
    // A frame that belongs to no exchange (bytes heard on a line that make no frame), with its note.
    void AddLooseFrame(uint8_t direction, const uint8_t* bytes, uint16_t length, TDateTime timeStamp,
                       const std::string& note);
    // How the attempt of the request listed last ended, as the access point judged it.
    void AttemptEnded(const TExchangeResult& attempt);
    // The container index of the frame paired with the one at index (a request's reply, a reply's
    // request), or -1.
    int PartnerOf(int index) const;
    // The row texts of the frame at a container index, or nullptr.
    const TTrafficRow* RowOf(int index) const;
    // "Delete packages": empties the list and the container.
    void Clear();

    uint16_t RowCounter() const { return FRowCounter; }
    // The frame a row shows: row 0 is the top of the list, the newest frame. nullptr outside the list.
    TContainerItem* ItemOfRow(int row) const;
    // The row that lists a container index, or -1.
    int RowOfItem(int index) const;

    // Decodes a frame in the current mode, with the device context from the profiles (when given):
    // of the model of the module the frame addresses when ModelAt knows it and a profile of it is
    // loaded, else of every profile. A reply that names no register (a Modbus read's answer) takes
    // the context of its request.
    TTrafficView Decode(const TContainerItem& item) const;
    // The model name of the module at an address, empty when not known; may be unset.
    std::function<std::string(uint8_t address)> ModelAt;

    TTrafficMode Mode() const { return FMode; }
    // Rows already listed keep their notes; the window re-shows the selection.
    void SetMode(TTrafficMode mode) { FMode = mode; }
    uint8_t MasterPort() const { return FMasterPort; }
    void SetMasterPort(uint8_t port) { FMasterPort = port; }
    // "COM" followed by the master port + 1.
    std::string PortLabel() const;

    // The loaded profiles the device context comes from; not owned, may be null.
    const TDeviceList* Profiles = nullptr;
    const TTrafficTexts* Texts = &EnglishTrafficTexts();

    // ---- capture ----

    bool CapturePermitted() const { return FCapturePermitted; }
    // A connection permits capture once its access point is open and forbids it when it closes; a
    // capture running then is stopped, so that it can never be left checked but disabled.
    void SetCapturePermitted(bool value);
    bool Capturing() const { return FCapturing; }
    // The "Capture" action: toggles capturing and tells OnCaptureStarted (with the master port) or
    // OnCaptureStopped. Ignored while capture is not permitted and not running.
    void ExecuteCapture();
    // Closing the window stops a running capture.
    void Close();

    bool CaptureEnabled() const { return FCapturePermitted; }
    bool SaveEnabled() const { return !FCapturing && FContainer->Count() > 0; }
    bool LoadEnabled() const { return !FCapturing; }
    bool DeleteEnabled() const { return FContainer->Count() > 0; }

    std::function<void(uint8_t masterPort)> OnCaptureStarted;
    std::function<void()> OnCaptureStopped;

    // ---- the list, as the window mirrors it ----

    // Everything listed was dropped: empty the list, the tree, the grid and the device context.
    std::function<void()> OnCleared;
    // A new row goes on top of the list.
    std::function<void(const TTrafficRow& row, TContainerItem* item)> OnRowAdded;
    // A listed row learnt more of its exchange (its reply, its reply time, its failure); index is
    // the frame's container index.
    std::function<void(int index, const TTrafficRow& row)> OnRowChanged;

    // ---- files ----

    // False (with the reason in why) when the file cannot be written.
    bool Save(const std::string& path, std::string* why = nullptr) const;
    // Empties the monitor, then reads the mode, the port and the frames; frames read before a failure
    // stay listed.
    bool Load(const std::string& path, std::string* why = nullptr, TClock& clock = SystemClock());

private:
    // What the list knows of a frame beside its bytes.
    struct TRowState {
        TTrafficRow Row;
        const TContainerItem* Item = nullptr;
        std::optional<uint64_t> TickUs;
        // The note the frame got when it came (its mode's corruption note, a stray reply...).
        std::string BaseNote;
        // What went wrong with its exchange.
        std::string Problem;
        int Partner = -1;
        bool IsReply = false;
    };
    void ItemAdded(TContainerItem* item);
    // The open request had no reply: it is given the problem and closed.
    void Settle(const std::string& problem);
    void Pair(int request, int reply);
    void Changed(int index);
    std::string NoteOf(const TRowState& state) const;
    int IndexOf(const TContainerItem* item) const;

    std::vector<TRowState> FRows;
    // The request waiting for its exchange's end, and whether a reply came for it.
    int FOpen = -1;
    bool FOpenAnswered = false;
    // What the next AddFrame brings, until ItemAdded takes it.
    std::optional<uint64_t> FNextTick;
    std::optional<std::string> FNextLooseNote;

    std::unique_ptr<TPackageContainer> FContainer;
    TTrafficMode FMode = TTrafficMode::tmModbus;
    uint8_t FMasterPort = 0;
    uint16_t FRowCounter = 0;
    bool FCapturePermitted = false;
    bool FCapturing = false;
};

// The capture hook: records the frames that access points report while recording is on, stamped
// with the clock's date-time, into a monitor. Attach it to each access point whose traffic is to be
// watched; a handler the access point had before keeps being called first. Attach and detach in
// nesting order (the last attached to a point is the first detached), and detach (or destroy the
// capture) before the access point or the owner of the earlier handler goes.
class TTrafficCapture {
public:
    // Takes over the monitor's capture notifications: starting a capture starts recording.
    TTrafficCapture(TTrafficMonitor& monitor, TClock& clock);
    ~TTrafficCapture();
    TTrafficCapture(const TTrafficCapture&) = delete;
    TTrafficCapture& operator=(const TTrafficCapture&) = delete;

    void Attach(TAccessPoint& ap);
    // Gives the access point back the handler it had before Attach.
    void Detach(TAccessPoint& ap);

    bool Recording() const { return FRecording; }
    void SetRecording(bool value) { FRecording = value; }

    // Loads every profile of ProfileFolder(baseDirectory) and hands them to the monitor for the device
    // context. False when a profile failed; the ones loaded before it stay in use.
    bool LoadProfiles(const std::string& baseDirectory);
    TXMLProfileLoader& Loader() { return *FLoader; }

private:
    struct TAttachment {
        TAccessPoint* AP;
        std::function<void(const uint8_t*, uint16_t, uint8_t)> Previous;
        std::function<void(const TExchangeResult&)> PreviousEnd;
    };

    TTrafficMonitor& FMonitor;
    TClock& FClock;
    std::unique_ptr<TXMLProfileLoader> FLoader;
    std::vector<TAttachment> FAttached;
    bool FRecording = false;
};

}  // namespace zevo
