#include "registry/package_container.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "helper/date_time.h"
#include "helper/helper.h"
#include "registry/device_profiles.h"
#include "registry/traffic_serializer.h"
#include "transport/access_point.h"

namespace zevo {

// ---- container ----

TContainerItem::TContainerItem(uint8_t direction, const uint8_t* bytes, uint16_t length, TDateTime timeStamp)
    : FTimeStamp(timeStamp), FDirection(direction), FData(length)
{
    if (length > 0) std::memcpy(FData.data(), bytes, length);
}

TContainerItem* TPackageContainer::Items(int index) const
{
    return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)].get() : nullptr;
}

TContainerItem* TPackageContainer::Add(uint8_t direction, const uint8_t* bytes, uint16_t length, TDateTime timeStamp)
{
    FItems.push_back(std::make_unique<TContainerItem>(direction, bytes, length, timeStamp));
    TContainerItem* item = FItems.back().get();
    if (OnItemAdded) OnItemAdded(item);
    return item;
}

void TPackageContainer::KeepNewest()
{
    if (FItems.size() > 1) FItems.erase(FItems.begin(), FItems.end() - 1);
}

// ---- monitor ----

TTrafficMonitor::TTrafficMonitor() : FContainer(std::make_unique<TPackageContainer>())
{
    FContainer->OnItemAdded = [this](TContainerItem* item) { ItemAdded(item); };
}

void TTrafficMonitor::AddFrame(uint8_t direction, const uint8_t* bytes, uint16_t length, TDateTime timeStamp,
                               std::optional<uint64_t> tickUs)
{
    FNextTick = tickUs;
    FContainer->Add(direction, bytes, length, timeStamp);
}

void TTrafficMonitor::AddLooseFrame(uint8_t direction, const uint8_t* bytes, uint16_t length, TDateTime timeStamp,
                                    const std::string& note)
{
    FNextLooseNote = note;
    FContainer->Add(direction, bytes, length, timeStamp);
}

void TTrafficMonitor::Clear()
{
    FContainer->Clear();
    FRows.clear();
    FOpen = -1;
    FOpenAnswered = false;
    FRowCounter = 0;
    if (OnCleared) OnCleared();
}

void TTrafficMonitor::ItemAdded(TContainerItem* item)
{
    const std::optional<uint64_t> tick = std::exchange(FNextTick, std::nullopt);
    const std::optional<std::string> looseNote = std::exchange(FNextLooseNote, std::nullopt);
    if (FRowCounter >= RowLimit) {
        // The frame that finds the list full starts a new one on its own: the earlier frames go, it
        // stays (it is already in the container).
        FContainer->KeepNewest();
        FRows.clear();
        FOpen = -1;
        FOpenAnswered = false;
        FRowCounter = 0;
        if (OnCleared) OnCleared();
    }
    TRowState state;
    state.Item = item;
    state.TickUs = tick;
    TTrafficRow& row = state.Row;
    // Rows already listed; the newest row carries the highest number.
    row.Number = IntToStr(FRowCounter);
    row.Time = TrafficRowTimeText(item->TimeStamp());
    row.Stamp = TrafficTimeText(item->TimeStamp());
    row.Direction = DirectionText(item->Direction(), *Texts);
    row.Bytes = IntToStr(item->Length());
    state.BaseNote = looseNote ? *looseNote : PackageNote(item->Data(), item->Direction(), FMode, *Texts);
    const int index = static_cast<int>(FRows.size());
    FRows.push_back(std::move(state));
    ++FRowCounter;

    const std::span<const uint8_t> data = item->Data();
    if (looseNote) {
        // Heard, but no part of an exchange.
    } else if (item->Direction() == tdRequest) {
        // A request that goes out while the one before still waits: that one had no reply (a
        // recording, or a source that does not tell how its attempts ended).
        if (FOpen >= 0 && !FOpenAnswered) Settle(Texts->FailureText(TExchangeFailure::efNoReply));
        FOpen = -1;
        FOpenAnswered = false;
        if (FMode == TTrafficMode::tmModbus && !data.empty() && data[0] == 0)
            FRows[static_cast<std::size_t>(index)].Problem = Texts->Broadcast;
        else
            FOpen = index;
    } else if (item->Direction() == tdReply && FOpen >= 0 && !FOpenAnswered) {
        Pair(FOpen, index);
        FOpenAnswered = true;
    }
    TRowState& added = FRows[static_cast<std::size_t>(index)];
    added.Row.Note = NoteOf(added);
    if (OnRowAdded) OnRowAdded(added.Row, item);
}

void TTrafficMonitor::Pair(int request, int reply)
{
    TRowState& q = FRows[static_cast<std::size_t>(request)];
    TRowState& r = FRows[static_cast<std::size_t>(reply)];
    q.Partner = reply;
    r.Partner = request;
    r.IsReply = true;
    if (q.TickUs && r.TickUs && *r.TickUs >= *q.TickUs)
        q.Row.ReplyMs = fmt::format("{:.1f}", static_cast<double>(*r.TickUs - *q.TickUs) / 1000.0);
    // The reply's own note is made as it is listed.
    Changed(request);
}

void TTrafficMonitor::Settle(const std::string& problem)
{
    if (FOpen < 0) return;
    FRows[static_cast<std::size_t>(FOpen)].Problem = problem;
    Changed(FOpen);
    FOpen = -1;
    FOpenAnswered = false;
}

void TTrafficMonitor::AttemptEnded(const TExchangeResult& attempt)
{
    if (FOpen < 0) return;
    if (attempt.Ok()) {
        FOpen = -1;
        FOpenAnswered = false;
        return;
    }
    std::string problem = Texts->FailureText(attempt.Failure);
    if (attempt.Failure == TExchangeFailure::efException) problem += " " + IntToStr(attempt.ExceptionCode);
    const int reply = FRows[static_cast<std::size_t>(FOpen)].Partner;
    // A damaged reply or a refusal came as a frame: it says so too.
    if (reply >= 0 && (attempt.Failure == TExchangeFailure::efBadChecksum ||
                       attempt.Failure == TExchangeFailure::efException)) {
        FRows[static_cast<std::size_t>(reply)].Problem = problem;
        Changed(reply);
    }
    Settle(problem);
}

void TTrafficMonitor::Changed(int index)
{
    TRowState& state = FRows[static_cast<std::size_t>(index)];
    state.Row.Note = NoteOf(state);
    if (OnRowChanged) OnRowChanged(index, state.Row);
}

std::string TTrafficMonitor::NoteOf(const TRowState& state) const
{
    std::string note = state.BaseNote;
    auto add = [&note](const std::string& part) {
        if (part.empty() || part == note) return;
        if (!note.empty()) note += "; ";
        note += part;
    };
    if (state.IsReply && state.Partner >= 0)
        add(Texts->ReplyTo + " #" + FRows[static_cast<std::size_t>(state.Partner)].Row.Number);
    // A Tarkal frame already called corrupted needs no second word for its checksum.
    if (!(state.BaseNote == Texts->PackageCorrupted &&
          state.Problem == Texts->FailureText(TExchangeFailure::efBadChecksum)))
        add(state.Problem);
    return note;
}

int TTrafficMonitor::PartnerOf(int index) const
{
    return index >= 0 && index < static_cast<int>(FRows.size()) ? FRows[static_cast<std::size_t>(index)].Partner : -1;
}

const TTrafficRow* TTrafficMonitor::RowOf(int index) const
{
    return index >= 0 && index < static_cast<int>(FRows.size()) ? &FRows[static_cast<std::size_t>(index)].Row
                                                                 : nullptr;
}

int TTrafficMonitor::IndexOf(const TContainerItem* item) const
{
    for (int i = static_cast<int>(FRows.size()) - 1; i >= 0; --i)
        if (FRows[static_cast<std::size_t>(i)].Item == item) return i;
    return -1;
}

TContainerItem* TTrafficMonitor::ItemOfRow(int row) const
{
    return row >= 0 && row < FContainer->Count() ? FContainer->Items(FContainer->Count() - row - 1) : nullptr;
}

int TTrafficMonitor::RowOfItem(int index) const
{
    return index >= 0 && index < FContainer->Count() ? FContainer->Count() - index - 1 : -1;
}

TTrafficView TTrafficMonitor::Decode(const TContainerItem& item) const
{
    TTrafficDecoding decoding = DecodeTraffic(item.Data(), item.Direction(), FMode, *Texts);
    TTrafficView view;
    view.Nodes = std::move(decoding.Nodes);
    if (!Profiles) return view;
    TTrafficTarget target = decoding.Target;
    if (target.Kind == TTrafficTarget::TKind::tkNone) {
        if (const TContainerItem* request = FContainer->Items(PartnerOf(IndexOf(&item))))
            target = DecodeTraffic(request->Data(), request->Direction(), FMode, *Texts).Target;
    }
    view.Context = DeviceContext(*Profiles, target);
    const std::string model = ModelAt && !item.Data().empty() ? ModelAt(item.Data()[0]) : std::string();
    bool profiled = false;
    for (int i = 0; i < Profiles->Count() && !profiled && !model.empty(); ++i)
        profiled = Profiles->Items(i)->Header.Name == model;
    // Only the module's own profile says what the frame touches; without one, every profile may.
    if (profiled)
        std::erase_if(view.Context, [&model](const TDeviceContextRow& row) { return row.Device != model; });
    return view;
}

std::string TrafficRowTimeText(TDateTime value) { return FormatDateTime("hh:nn:ss.zzz", value); }

std::string TTrafficMonitor::PortLabel() const { return "COM" + IntToStr(FMasterPort + 1); }

void TTrafficMonitor::SetCapturePermitted(bool value)
{
    FCapturePermitted = value;
    if (!value && FCapturing) {
        FCapturing = false;
        // The exchange under way when the capture stopped is not seen to its end: no verdict.
        FOpen = -1;
        if (OnCaptureStopped) OnCaptureStopped();
    }
}

void TTrafficMonitor::ExecuteCapture()
{
    if (!FCapturing && !FCapturePermitted) return;
    FCapturing = !FCapturing;
    FOpen = -1;
    if (FCapturing) {
        if (OnCaptureStarted) OnCaptureStarted(FMasterPort);
    } else if (OnCaptureStopped) {
        OnCaptureStopped();
    }
}

void TTrafficMonitor::Close()
{
    if (FCapturing) ExecuteCapture();
}

bool TTrafficMonitor::Save(const std::string& path, std::string* why) const
{
    return TTrafficSerializer::Save(path, *FContainer, FMode, FMasterPort, why);
}

bool TTrafficMonitor::Load(const std::string& path, std::string* why, TClock& clock)
{
    Clear();
    // The mode is read before the frames, so their notes follow the file's mode.
    return TTrafficSerializer::Load(path, *FContainer, FMode, FMasterPort, clock, why);
}

// ---- capture ----

TTrafficCapture::TTrafficCapture(TTrafficMonitor& monitor, TClock& clock)
    : FMonitor(monitor), FClock(clock), FLoader(std::make_unique<TXMLProfileLoader>())
{
    FMonitor.OnCaptureStarted = [this](uint8_t) { FRecording = true; };
    FMonitor.OnCaptureStopped = [this] { FRecording = false; };
}

TTrafficCapture::~TTrafficCapture()
{
    while (!FAttached.empty()) Detach(*FAttached.back().AP);
    FMonitor.OnCaptureStarted = nullptr;
    FMonitor.OnCaptureStopped = nullptr;
    if (FMonitor.Profiles == &FLoader->Devices()) FMonitor.Profiles = nullptr;
}

void TTrafficCapture::Attach(TAccessPoint& ap)
{
    FAttached.push_back({&ap, ap.OnTraffic, ap.OnAttemptEnded});
    auto previous = ap.OnTraffic;
    ap.OnTraffic = [this, previous](const uint8_t* buffer, uint16_t length, uint8_t direction) {
        if (previous) previous(buffer, length, direction);
        if (FRecording) FMonitor.AddFrame(direction, buffer, length, FClock.Now(), FClock.TickUs());
    };
    auto previousEnd = ap.OnAttemptEnded;
    ap.OnAttemptEnded = [this, previousEnd](const TExchangeResult& attempt) {
        if (previousEnd) previousEnd(attempt);
        if (FRecording) FMonitor.AttemptEnded(attempt);
    };
}

void TTrafficCapture::Detach(TAccessPoint& ap)
{
    const auto found = std::find_if(FAttached.rbegin(), FAttached.rend(),
                                    [&](const TAttachment& a) { return a.AP == &ap; });
    if (found == FAttached.rend()) return;
    ap.OnTraffic = found->Previous;
    ap.OnAttemptEnded = found->PreviousEnd;
    FAttached.erase(std::next(found).base());
}

bool TTrafficCapture::LoadProfiles(const std::string& baseDirectory)
{
    FLoader->Folder = ProfileFolder(baseDirectory);
    const bool ok = FLoader->LoadAll();
    FMonitor.Profiles = &FLoader->Devices();
    return ok;
}

}  // namespace zevo
