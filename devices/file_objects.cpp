/*
 * Implements the file manager object and the stream controller on a protocol channel bound to the
 * owner's protocol and object number. Property reads and writes go through noexcept helpers that
 * turn any exception into a plain false. Each operation leaves its success in the owner's
 * ExchangeOk. Data-word exchanges run under TSingleAttempt, which sets the access point's try
 * count to 1 for their duration and restores it afterwards. Describe builds display rows from the
 * values last read or written, and shows empty text for a std::optional that was never set.
 */
#include "devices/file_objects.h"

#include "helper/helper.h"
#include "helper/number_format.h"
#include "transport/access_point.h"

namespace zevo {

namespace {

void Bind(TTarkalChannel& channel, TBrevisModule& owner, uint8_t objectNumber)
{
    // Each constructor calls this once, so every exchange of the channel goes to this owner's
    // protocol under this object number.
    channel.Module = &owner.Protocol();
    channel.ObjectNumber = objectNumber;
}

// Whatever the exchange or the value conversion throws counts as a failed exchange.
bool ReadInteger(TTarkalChannel& channel, uint16_t property, int32_t& value) noexcept
{
    try {
        if (!channel.ReadProperty(property, TBrevisDataType::dtInteger)) return false;
        value = channel.GetAsInteger();
        return true;
    } catch (...) {
        return false;
    }
}

bool ReadFloat(TTarkalChannel& channel, uint16_t property, float& value) noexcept
{
    try {
        if (!channel.ReadProperty(property, TBrevisDataType::dtSingle)) return false;
        // The channel's value is narrowed to float.
        value = static_cast<float>(channel.GetAsFloat());
        return true;
    } catch (...) {
        return false;
    }
}

bool WriteInteger(TTarkalChannel& channel, uint16_t property, int32_t value) noexcept
{
    try {
        return channel.WriteIntegerProperty(property, value);
    } catch (...) {
        return false;
    }
}

bool WriteFloat(TTarkalChannel& channel, uint16_t property, float value) noexcept
{
    try {
        return channel.WriteFloatProperty(property, value);
    } catch (...) {
        return false;
    }
}

// One attempt on the module's access point for the lifetime of the guard.
class TSingleAttempt {
public:
    explicit TSingleAttempt(TAccessPoint* ap) : FAP(ap)
    {
        // Without an access point the guard does nothing, and the destructor restores nothing.
        if (FAP == nullptr) return;
        FSaved = FAP->TryCount();
        FAP->SetTryCount(1);
    }
    ~TSingleAttempt()
    {
        // Runs on every exit from the guarded scope, including an exception, so the try count
        // always returns to its saved value.
        if (FAP != nullptr) FAP->SetTryCount(FSaved);
    }
    TSingleAttempt(const TSingleAttempt&) = delete;
    TSingleAttempt& operator=(const TSingleAttempt&) = delete;

private:
    TAccessPoint* FAP;
    int FSaved = 1;
};

template <typename T>
std::string OptionalText(const std::optional<T>& value)
{
    // An unset optional gives empty text, so a value that was never read shows blank.
    return value ? IntToStr(*value) : std::string();
}

}  // namespace

// ---- TFileMgrObject ----

TFileMgrObject::TFileMgrObject(TBrevisModule& owner, uint8_t objectNumber, int index)
    : TModuleObject(owner, objectNumber, index), FChannel(owner.Clock())
{
    Bind(FChannel, owner, objectNumber);
}

bool TFileMgrObject::Read(uint16_t property, int32_t& value)
{
    value = 0;
    const bool ok = ReadInteger(FChannel, property, value);
    // The value is 0 whenever the read fails; FileCount and both data-word readers rely on this
    // for their 0-on-failure results.
    if (!ok) value = 0;
    FOwner.ExchangeOk = ok;
    return ok;
}

bool TFileMgrObject::Write(uint16_t property, int32_t value)
{
    const bool ok = WriteInteger(FChannel, property, value);
    FOwner.ExchangeOk = ok;
    return ok;
}

int32_t TFileMgrObject::FileCount()
{
    int32_t count = 0;
    // FFileCount changes only on success; on failure the returned count stays 0.
    if (Read(0, count)) FFileCount = count;
    return count;
}

bool TFileMgrObject::SelectFile(uint8_t index)
{
    const bool ok = Write(1, index);
    // FSelected changes only when the module accepted the index.
    if (ok) FSelected = index;
    return ok;
}

// Each read of property 3 carries up to four characters, most significant byte first; a zero
// byte ends the name:  0x41424344 0x00000000 -> "ABCD".
std::string TFileMgrObject::FileName()
{
    std::string name;
    // Property 2 is written with 0 before the chunks of property 3 are read; when that write
    // fails, the name is empty.
    if (!Write(2, 0)) return name;
    // MaxNameLength is a multiple of 4, so a name without a closing zero byte stops at exactly 256
    // characters.
    while (name.size() < MaxNameLength) {
        int32_t chunk = 0;
        if (!Read(3, chunk)) return name;
        for (int shift = 24; shift >= 0; shift -= 8) {
            // Shifts of 24, 16, 8 and 0 take the bytes from the most significant down; for
            // 0x41420000 this yields "AB", then the zero byte stops.
            const auto c = static_cast<char>(static_cast<uint32_t>(chunk) >> shift & 0xFF);
            if (c == '\0') return name;
            name.push_back(c);
        }
    }
    return name;
}

bool TFileMgrObject::ReadFileInfo()
{
    int32_t value = 0;
    if (!Read(6, value)) return false;
    const auto v = static_cast<uint32_t>(value);
    // For 0x02010400 this stores a value of 1024, byte 1 as 0x01 and byte 2 as 0x02.
    FFileInfoValue = static_cast<uint16_t>(v);
    FFileInfoByte1 = static_cast<uint8_t>(v >> 16);
    FFileInfoByte2 = static_cast<uint8_t>(v >> 24);
    return true;
}

bool TFileMgrObject::OpenFile(TFileOpenMode mode) { return Write(4, static_cast<int32_t>(mode)); }

bool TFileMgrObject::CloseFile() { return Write(5, 0); }

uint32_t TFileMgrObject::ReadDataWord()
{
    TSingleAttempt once(FOwner.AP());
    int32_t word = 0;
    // The result is not checked here; ExchangeOk and the value 0 carry the failure to the caller.
    Read(7, word);
    return static_cast<uint32_t>(word);
}

bool TFileMgrObject::WriteDataWord(uint32_t word)
{
    TSingleAttempt once(FOwner.AP());
    return Write(7, static_cast<int32_t>(word));
}

uint32_t TFileMgrObject::ReadAlternateDataWord()
{
    int32_t word = 0;
    // This read is made with the access point's usual try count, not under TSingleAttempt.
    Read(8, word);
    return static_cast<uint32_t>(word);
}

std::vector<TParameterView> TFileMgrObject::Describe() const
{
    return {
        {"File count", OptionalText(FFileCount), ""},
        {"Selected file", OptionalText(FSelected), ""},
        {"File information", IntToStr(FFileInfoValue), ""},
        {"File information byte 1", IntToStr(FFileInfoByte1), ""},
        {"File information byte 2", IntToStr(FFileInfoByte2), ""},
    };
}

// ---- TAIKDataStreamController ----

TAIKDataStreamController::TAIKDataStreamController(TBrevisModule& owner, uint8_t objectNumber, int index)
    : TModuleObject(owner, objectNumber, index), FChannel(owner.Clock())
{
    Bind(FChannel, owner, objectNumber);
}

bool TAIKDataStreamController::Written(bool ok)
{
    FOwner.ExchangeOk = ok;
    // Modified is set only by a successful write; a failed write leaves it as it was.
    if (ok) FOwner.Modified = true;
    return ok;
}

float TAIKDataStreamController::ReadSamplingRate()
{
    FOwner.ExchangeOk = false;
    float hz = 0;
    FOwner.ExchangeOk = ReadFloat(FChannel, 0, hz);
    // On failure the stored rate stays as it was, and the caller gets 0.
    if (!FOwner.ExchangeOk) return 0;
    FSamplingRate = hz;
    return hz;
}

bool TAIKDataStreamController::WriteSamplingRate(float hz)
{
    if (!Written(WriteFloat(FChannel, 0, hz))) return false;
    FSamplingRate = hz;
    return true;
}

uint16_t TAIKDataStreamController::ReadPolledChannels()
{
    FOwner.ExchangeOk = false;
    int32_t value = 0;
    FOwner.ExchangeOk = ReadInteger(FChannel, 1, value);
    if (!FOwner.ExchangeOk) return 0;
    // Only the low 16 bits are kept, one bit per channel.
    FPolledChannels = static_cast<uint16_t>(value);
    return *FPolledChannels;
}

bool TAIKDataStreamController::WritePolledChannels(uint16_t mask)
{
    if (!Written(WriteInteger(FChannel, 1, mask))) return false;
    FPolledChannels = mask;
    return true;
}

bool TAIKDataStreamController::ReadMasterMode()
{
    FOwner.ExchangeOk = false;
    int32_t value = 0;
    FOwner.ExchangeOk = ReadInteger(FChannel, 2, value);
    if (!FOwner.ExchangeOk) return false;
    // Only bit 1 counts: for example, 3 reads as master and 1 as slave.
    FMaster = (value & 0x02) != 0;
    return *FMaster;
}

bool TAIKDataStreamController::WriteMasterMode(bool master)
{
    // Master is written as 2, which sets only bit 1; slave is written as 0.
    if (!Written(WriteInteger(FChannel, 2, master ? 2 : 0))) return false;
    FMaster = master;
    return true;
}

std::vector<TParameterView> TAIKDataStreamController::Describe() const
{
    std::string channels;
    // A mask that was never read leaves the text empty; a mask of 0 shows "none", and 0x0005 shows
    // "0, 2".
    if (FPolledChannels) {
        for (int i = 0; i < 16; ++i) {
            if ((*FPolledChannels & (1u << i)) == 0) continue;
            if (!channels.empty()) channels += ", ";
            channels += IntToStr(i);
        }
        if (channels.empty()) channels = "none";
    }
    return {
        {"Sampling rate", FSamplingRate ? FloatToShortText("0.000", *FSamplingRate) : std::string(), "Hz"},
        {"Polled channels", channels, ""},
        {"Mode", FMaster ? (*FMaster ? "master" : "slave") : "", ""},
    };
}

}  // namespace zevo
