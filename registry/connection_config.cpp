/*
 * Implements the steps the serial and UDP variants share. Activate empties the found-device list,
 * the columns and the rows. AddFoundDevice finds the register entry for a found module and offers
 * a new record to the list. ShowColumns remembers the widths that StretchColumn later works from.
 */
#include "registry/connection_config.h"

#include <fmt/format.h>

#include <algorithm>

namespace zevo {

void TCustomConnectionConfig::Activate()
{
    if (FTargets->Devices) FTargets->Devices->Clear();
    FColumns.clear();
    FView->SetColumns({});
    FView->ClearRows();
}

void TCustomConnectionConfig::SetAccessPoint(TAccessPoint* point)
{
    FTargets->CurrentAccessPoint = point;
    if (FTargets->Module) FTargets->Module->AP = point;
}

TDeviceProps* TCustomConnectionConfig::AddFoundDevice(const TFoundDevice& found,
                                                      const TDeviceRegisterRecord*& record)
{
    // The lookup uses only the model code in bits 0..15. record is set before the list check, so
    // the caller gets it even when there is no list.
    record = FTargets->Register ? FTargets->Register->FindByCode(static_cast<uint16_t>(found.ModelWord)) : nullptr;
    if (FTargets->Devices == nullptr) return nullptr;
    auto props = std::make_unique<TDeviceProps>(found.Address, found.RateCode, found.Parity, found.Protocol,
                                                found.ModelWord, record ? record->Name : std::string(),
                                                found.SerialNumber, found.ObjectWord, FTargets->Devices->Count(),
                                                found.ResponseTimeout, found.StopBits, found.ByteOrder);
    // The pointer is taken before the move, because props is empty afterwards and the list owns
    // the record.
    TDeviceProps* const added = props.get();
    return FTargets->Devices->Add(std::move(props)) ? added : nullptr;
}

void TCustomConnectionConfig::ShowColumns(std::vector<TListColumn> columns)
{
    FColumns = std::move(columns);
    FView->SetColumns(FColumns);
}

void TCustomConnectionConfig::StretchColumn(int stretch)
{
    // An index outside the remembered columns leaves every width as it is.
    if (stretch < 0 || stretch >= static_cast<int>(FColumns.size())) return;
    // The window keeps 221 pixels of the list's width beside its columns.
    int width = FView->ListClientWidth() - 221;
    for (int i = 0; i < static_cast<int>(FColumns.size()); ++i)
        if (i != stretch) width -= FColumns[static_cast<size_t>(i)].Width;
    // With a client width of 600 and other columns of 100 and 150: 600 - 221 - 250 = 129. A
    // narrower list gives 0.
    width = std::max(width, 0);
    FColumns[static_cast<size_t>(stretch)].Width = width;
    FView->SetColumnWidth(stretch, width);
}

std::string ScanAddressText(uint8_t address) { return fmt::format("0x{:02X} ({})", address, address); }

std::string ShortAddressText(uint8_t address) { return fmt::format("0x{:02X}", address); }

}  // namespace zevo
