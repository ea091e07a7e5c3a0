#include "registry/package_container.h"

#include <algorithm>
#include <cstring>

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

void TTrafficMonitor::AddFrame(uint8_t direction, const uint8_t* bytes, uint16_t length, TDateTime timeStamp)
{
    FContainer->Add(direction, bytes, length, timeStamp);
}

void TTrafficMonitor::Clear()
{
    FContainer->Clear();
    FRowCounter = 0;
    if (OnCleared) OnCleared();
}

void TTrafficMonitor::ItemAdded(TContainerItem* item)
{
    if (FRowCounter >= RowLimit) {
        // The frame that finds the list full starts a new one on its own: the earlier frames go, it
        // stays (it is already in the container).
        FContainer->KeepNewest();
        FRowCounter = 0;
        if (OnCleared) OnCleared();
    }
    TTrafficRow row;
    // Rows already listed; the newest row carries the highest number.
    row.Number = IntToStr(FRowCounter);
    row.Time = TrafficTimeText(item->TimeStamp());
    row.Direction = DirectionText(item->Direction(), *Texts);
    row.Bytes = IntToStr(item->Length());
    row.Note = PackageNote(item->Data(), item->Direction(), FMode, *Texts);
    ++FRowCounter;
    if (OnRowAdded) OnRowAdded(row, item);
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
    if (Profiles) view.Context = DeviceContext(*Profiles, decoding.Target);
    return view;
}

std::string TTrafficMonitor::PortLabel() const { return "COM" + IntToStr(FMasterPort + 1); }

void TTrafficMonitor::SetCapturePermitted(bool value)
{
    FCapturePermitted = value;
    if (!value && FCapturing) {
        FCapturing = false;
        if (OnCaptureStopped) OnCaptureStopped();
    }
}

void TTrafficMonitor::ExecuteCapture()
{
    if (!FCapturing && !FCapturePermitted) return;
    FCapturing = !FCapturing;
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
    FAttached.push_back({&ap, ap.OnTraffic});
    auto previous = ap.OnTraffic;
    ap.OnTraffic = [this, previous](const uint8_t* buffer, uint16_t length, uint8_t direction) {
        if (previous) previous(buffer, length, direction);
        if (FRecording) FMonitor.AddFrame(direction, buffer, length, FClock.Now());
    };
}

void TTrafficCapture::Detach(TAccessPoint& ap)
{
    const auto found = std::find_if(FAttached.rbegin(), FAttached.rend(),
                                    [&](const TAttachment& a) { return a.AP == &ap; });
    if (found == FAttached.rend()) return;
    ap.OnTraffic = found->Previous;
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
