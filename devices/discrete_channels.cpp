/*
 * Implements discrete input and output channels and two input/output manager objects of a module,
 * each reaching its protocol object through a channel that MakeChannel builds for it. All
 * exchanges go through the guarded helpers; most exchanging methods store the outcome in the
 * owner's ExchangeOk, and most writes set the owner's Modified. Parameter reads and writes take a
 * selector, run one step or a fixed order of steps for AllParameters, stop at the first failure
 * and return its text in message. In safe mode an output write first reads a mask from the module
 * and ORs it into the written value. Describe turns the cached fields into name, value and unit
 * rows without any exchange.
 */
#include "devices/discrete_channels.h"

#include <utility>

#include "devices/guarded_exchange.h"
#include "helper/helper.h"
#include "helper/number_format.h"

namespace zevo {

namespace {

// Binds the channel to the owner's clock and protocol module and addresses it to the object
// number; every class below owns one such channel as FChannel.
std::unique_ptr<TTarkalChannel> MakeChannel(TBrevisModule& owner, uint8_t objectNumber)
{
    auto channel = std::make_unique<TTarkalChannel>(owner.Clock());
    channel->Module = &owner.Protocol();
    channel->ObjectNumber = objectNumber;
    return channel;
}

std::string FloatText(float value) { return FloatToValueText("0.######", value); }
std::string FlagText(bool value) { return value ? "yes" : "no"; }
std::string HexText(uint32_t value) { return "0x" + IntToHex(value, 8); }

// Fails with text as the message; lets callers write "return Fail(message, ...)".
bool Fail(std::string& message, std::string text)
{
    // Returning false lets callers end with "return Fail(...)" or with "ok || Fail(...)", which is
    // false whenever the exchange failed.
    message = std::move(text);
    return false;
}

}  // namespace

// ---- TDIChannel ----

TDIChannel::TDIChannel(TBrevisModule& owner, uint8_t objectNumber, int index)
    : TModuleObject(owner, objectNumber, index), FChannel(MakeChannel(owner, objectNumber))
{
}

TDIChannel::~TDIChannel() = default;

// Each selector reads one property into its cached field, and the field changes only when the read
// succeeded. Selectors 8 and 10 both read property 11, once as a float and once as an integer.
// Unknown selectors return true with no exchange and leave ExchangeOk alone.
bool TDIChannel::ReadOne(uint8_t selector, std::string& message)
{
    TTarkalChannel& ch = *FChannel;
    int32_t i = 0;
    float f = 0;
    switch (selector) {
        case 0:
            if (!guarded::ReadInteger(ch, 9, i)) return Fail(message, "Hardware's range reading error!");
            FHardwareRange = i;
            break;
        case 7:
            if (!guarded::ReadInteger(ch, 10, i)) return Fail(message, "Time response reading error!");
            FTimeResponse = i;
            break;
        case 8:
            if (!guarded::ReadFloat(ch, 11, f)) return Fail(message, "Threshold value reading error!");
            FThresholdFloat = f;
            break;
        case 10:
            if (!guarded::ReadInteger(ch, 11, i)) return Fail(message, "Threshold value reading error!");
            FThresholdInt = i;
            break;
        case 1:
            if (!guarded::ReadFloat(ch, 3, f)) return Fail(message, "Truelevel value reading error!");
            FTrueLevel = f;
            break;
        case 2:
            if (!guarded::ReadFloat(ch, 2, f)) return Fail(message, "Breakline value reading error!");
            FBreakLineLevel = f;
            break;
        case 3:
            if (!guarded::ReadInteger(ch, 8, i)) return Fail(message, "Breakline control property reading error!");
            FBreakLineControl = i != 0;
            break;
        case 4:
            if (!guarded::ReadFloat(ch, 6, f)) return Fail(message, "Temperature reading error!");
            FTemperature = f;
            break;
        case 9:
            if (!guarded::ReadInteger(ch, 12, i)) return Fail(message, "Hardware channel's number reading error!");
            FHardwareChannel = i;
            break;
        case 6:
            // The divisor is a factory constant; its read does not vouch for the exchange state.
            if (!guarded::ReadFloat(ch, 5, f)) return Fail(message, "Divisor reading error!");
            FDivisor = f;
            return true;
        default:
            return true;
    }
    // Reached only after a settings read succeeded; a failing step returns earlier and leaves
    // ExchangeOk as the previous step set it.
    FOwner.ExchangeOk = true;
    return true;
}

// ExchangeOk is cleared first, so a single unknown selector returns true with ExchangeOk false. In
// an all-read that fails at selector 8, selectors 0 and 7 have already updated their fields and
// ExchangeOk stays true from step 7; only the returned value and message report the failure.
bool TDIChannel::ReadParameters(uint8_t selector, std::string& message)
{
    message.clear();
    FOwner.ExchangeOk = false;
    if (selector == AllParameters) {
        // Selector 5 has no case, so it is left out; the divisor comes last because its step does
        // not set ExchangeOk.
        static constexpr uint8_t order[] = {0, 7, 8, 10, 1, 2, 3, 4, 9, 6};
        for (uint8_t s : order)
            if (!ReadOne(s, message)) break;
    } else {
        ReadOne(selector, message);
    }
    return message.empty();
}

bool TDIChannel::WriteOne(uint8_t selector, std::string& message)
{
    TTarkalChannel& ch = *FChannel;
    // Settings, the write-enable key among them: a write repeated after a damaged reply leaves the
    // module as the first one did.
    const TWriteKindScope plainSets(ch, TWriteKind::wkSet);
    // The "||" skips the range write when the key write fails, and both failures give the same
    // text.
    switch (selector) {
        case 0:
            // The module takes a new range only right after the write-enable key.
            if (!guarded::WriteInteger(ch, 7, WriteEnableKey) || !guarded::WriteInteger(ch, 9, FHardwareRange))
                return Fail(message, "Hardware's range recording error!");
            break;
        case 7:
            if (!guarded::WriteInteger(ch, 10, FTimeResponse)) return Fail(message, "Time response recording error!");
            break;
        case 8:
            if (!guarded::WriteFloat(ch, 11, FThresholdFloat)) return Fail(message, "Threshold value recording error!");
            break;
        case 10:
            if (!guarded::WriteInteger(ch, 11, FThresholdInt)) return Fail(message, "Threshold value recording error!");
            break;
        case 1:
            if (!guarded::WriteFloat(ch, 3, FTrueLevel)) return Fail(message, "Truelevel value recording error!");
            break;
        case 2:
            if (!guarded::WriteFloat(ch, 2, FBreakLineLevel)) return Fail(message, "Breakline value recording error!");
            break;
        case 3:
            if (!guarded::WriteBoolean(ch, 8, FBreakLineControl))
                return Fail(message, "Breakline control property recording error!");
            break;
        case 9:
            if (!guarded::WriteInteger(ch, 12, FHardwareChannel))
                return Fail(message, "Hardware channel's number recording error!");
            break;
        default:
            // Temperature and divisor are measured by the module and cannot be written.
            return true;
    }
    FOwner.ExchangeOk = true;
    return true;
}

// Modified is set before any exchange, so it stays set even when every step fails. The order
// leaves out 4 and 6, the measured values.
bool TDIChannel::WriteParameters(uint8_t selector, std::string& message)
{
    message.clear();
    FOwner.Modified = true;
    FOwner.ExchangeOk = false;
    if (selector == AllParameters) {
        static constexpr uint8_t order[] = {0, 7, 8, 10, 1, 2, 3, 9};
        for (uint8_t s : order)
            if (!WriteOne(s, message)) break;
    } else {
        WriteOne(selector, message);
    }
    return message.empty();
}

// A failed read returns 0 and keeps FState, so only ExchangeOk tells a failure from a real state
// of 0.
int32_t TDIChannel::ReadState()
{
    int32_t value = 0;
    const bool ok = guarded::ReadInteger(*FChannel, 0, value);
    FOwner.ExchangeOk = ok;
    if (!ok) return 0;
    FState = value;
    return value;
}

std::vector<TParameterView> TDIChannel::Describe() const
{
    return {
        {"hardware range", IntToStr(FHardwareRange), ""},
        {"time response", IntToStr(FTimeResponse), "ms"},
        {"threshold", FloatText(FThresholdFloat), ""},
        {"threshold (integer)", IntToStr(FThresholdInt), ""},
        {"true level", FloatText(FTrueLevel), ""},
        {"break-line level", FloatText(FBreakLineLevel), ""},
        {"break-line control", FlagText(FBreakLineControl), ""},
        {"temperature", FloatText(FTemperature), ""},
        {"hardware channel number", IntToStr(FHardwareChannel), ""},
        {"divisor", FloatText(FDivisor), ""},
        {"state", IntToStr(FState), ""},
    };
}

// ---- TDOChannel ----

TDOChannel::TDOChannel(TBrevisModule& owner, uint8_t objectNumber, int index)
    : TModuleObject(owner, objectNumber, index), FChannel(MakeChannel(owner, objectNumber))
{
}

TDOChannel::~TDOChannel() = default;

// The length is read from property 6 and checked against 0..MaxPeriods; then each index is written
// to cursor property 7 and its entry read from property 8.
bool TDOChannel::ReadPeriods(std::string& message)
{
    TTarkalChannel& ch = *FChannel;
    int32_t count = 0;
    if (!guarded::ReadInteger(ch, 6, count)) return Fail(message, "Periods list length reading error!");
    // A length the list cannot hold is refused rather than cut: a cut list written back would
    // silently drop the module's later periods.
    if (count < 0 || count > static_cast<int32_t>(MaxPeriods)) return Fail(message, "Periods list length reading error!");
    // The count is stored before any entry arrives: if entry 2 of 5 fails, the count is 5 while
    // entries 2 to 4 keep their earlier values.
    FPeriodsCount = static_cast<uint8_t>(count);
    for (int32_t i = 0; i < count; ++i) {
        // Property 7 is the list cursor; property 8 is the entry under it.
        if (!guarded::WriteInteger(ch, 7, i)) return Fail(message, "Periods list index setting error!");
        int32_t entry = 0;
        if (!guarded::ReadInteger(ch, 8, entry))
            return Fail(message, "Periods list item #" + IntToStr(i) + " reading error!");
        // Entries are cut to 16 bits by the cast.
        FPeriods[static_cast<size_t>(i)] = static_cast<uint16_t>(entry);
    }
    return true;
}

// Length first, then each entry at its cursor; slots at or beyond FPeriodsCount are never sent.
bool TDOChannel::WritePeriods(std::string& message)
{
    TTarkalChannel& ch = *FChannel;
    if (!guarded::WriteInteger(ch, 6, FPeriodsCount)) return Fail(message, "Periods list length recording error!");
    for (int32_t i = 0; i < FPeriodsCount; ++i) {
        if (!guarded::WriteInteger(ch, 7, i)) return Fail(message, "Periods list index setting error!");
        if (!guarded::WriteInteger(ch, 8, FPeriods[static_cast<size_t>(i)]))
            return Fail(message, "Periods list item #" + IntToStr(i) + " recording error!");
    }
    return true;
}

// Unlike TDIChannel::ReadOne, this leaves ExchangeOk to ReadParameters, which takes it from the
// returned result.
bool TDOChannel::ReadOne(uint8_t selector, std::string& message)
{
    int32_t value = 0;
    switch (selector) {
        case 0:
            if (!guarded::ReadInteger(*FChannel, 3, value)) return Fail(message, "Safemode property reading error!");
            FSafeMode = value != 0;
            return true;
        case 1:
            if (!guarded::ReadInteger(*FChannel, 5, value)) return Fail(message, "Start level reading error!");
            FStartLevel = value != 0;
            return true;
        case 2: return ReadPeriods(message);
        default: return true;
    }
}

bool TDOChannel::WriteOne(uint8_t selector, std::string& message)
{
    // Settings and the periods list (its cursor included) are plain sets; switching an output is not
    // written here.
    const TWriteKindScope plainSets(*FChannel, TWriteKind::wkSet);
    switch (selector) {
        case 0:
            return guarded::WriteBoolean(*FChannel, 3, FSafeMode) || Fail(message, "Safemode property recording error!");
        case 1:
            return guarded::WriteBoolean(*FChannel, 5, FStartLevel) || Fail(message, "Start level recording error!");
        case 2: return WritePeriods(message);
        default: return true;
    }
}

bool TDOChannel::ReadParameters(uint8_t selector, std::string& message)
{
    message.clear();
    // A selector above AllParameters runs nothing and leaves message empty, so the call returns
    // true while ExchangeOk is false.
    bool ok = selector <= AllParameters;
    if (selector == AllParameters) {
        // Selectors 0 up to AllParameters - 1 run in turn; the assignment keeps the last step's
        // result in ok for ExchangeOk.
        for (uint8_t s = 0; s < AllParameters; ++s)
            if (!(ok = ReadOne(s, message))) break;
    } else if (ok) {
        ok = ReadOne(selector, message);
    }
    FOwner.ExchangeOk = ok;
    return message.empty();
}

bool TDOChannel::WriteParameters(uint8_t selector, std::string& message)
{
    message.clear();
    FOwner.Modified = true;
    // Same rule as the read: a selector above AllParameters sends nothing, yet Modified is already
    // set.
    bool ok = selector <= AllParameters;
    if (selector == AllParameters) {
        for (uint8_t s = 0; s < AllParameters; ++s)
            if (!(ok = WriteOne(s, message))) break;
    } else if (ok) {
        ok = WriteOne(selector, message);
    }
    FOwner.ExchangeOk = ok;
    return message.empty();
}

bool TDOChannel::SafeStateMask(int32_t& mask)
{
    // Outside safe mode the mask stays 0 and the short-circuit skips the read; in safe mode the
    // mask comes from property 2, and false means only that this read failed.
    mask = 0;
    return !FSafeMode || guarded::ReadInteger(*FChannel, 2, mask);
}

// Writes state OR mask to property 0, but caches the requested state: state 0x01 with mask 0x04
// sends 0x05 and leaves FState at 0x01.
bool TDOChannel::SetOutputState(uint8_t state)
{
    FOwner.Modified = true;
    FOwner.ExchangeOk = false;
    int32_t mask = 0;
    if (!SafeStateMask(mask)) return false;
    if (!guarded::WriteInteger(*FChannel, 0, state | mask)) return false;
    FState = state;
    FOwner.ExchangeOk = true;
    return true;
}

// Copies the mask from property 2 to property 4; outside safe mode it writes 0.
bool TDOChannel::WriteSafeStateMask()
{
    FOwner.Modified = true;
    FOwner.ExchangeOk = false;
    int32_t mask = 0;
    if (!SafeStateMask(mask)) return false;
    const bool ok = guarded::WriteInteger(*FChannel, 4, mask);
    FOwner.ExchangeOk = ok;
    return ok;
}

// Any nonzero module value is cached as 1; on failure the result is false and FState is unchanged.
bool TDOChannel::ReadOutputState()
{
    int32_t value = 0;
    const bool ok = guarded::ReadInteger(*FChannel, 0, value);
    FOwner.ExchangeOk = ok;
    if (!ok) return false;
    FState = value != 0 ? 1 : 0;
    return FState != 0;
}

bool TDOChannel::WriteOutputValue(float value)
{
    FOwner.Modified = true;
    FOwner.ExchangeOk = false;
    if (!guarded::WriteFloat(*FChannel, 0, value)) return false;
    FOutputValue = value;
    FOwner.ExchangeOk = true;
    return true;
}

// On failure this returns 0 and keeps FOutputValue, so ExchangeOk is the only way to tell a
// failure from a real zero.
float TDOChannel::ReadOutputValue()
{
    FOwner.Modified = true;
    FOwner.ExchangeOk = false;
    float value = 0;
    if (!guarded::ReadFloat(*FChannel, 0, value)) return 0;
    FOutputValue = value;
    FOwner.ExchangeOk = true;
    return value;
}

// Adds the counters in properties 1 and 2. When the second read fails the first counter comes back
// alone with ExchangeOk false. Example: 2000000000 and 500000000 sum in 64 bits to 2500000000,
// which the float result holds only to about seven significant digits.
float TDOChannel::ReadSum()
{
    FOwner.ExchangeOk = false;
    int32_t first = 0;
    int32_t second = 0;
    if (!guarded::ReadInteger(*FChannel, 1, first)) return 0;
    if (!guarded::ReadInteger(*FChannel, 2, second)) return static_cast<float>(first);
    FOwner.ExchangeOk = true;
    // Two 32-bit counters may together exceed the 32-bit range.
    return static_cast<float>(static_cast<int64_t>(first) + second);
}

bool TDOChannel::ClearProperty1()
{
    // Property 1 is the first of the two counters that ReadSum adds.
    const bool ok = guarded::WriteInteger(*FChannel, 1, 0);
    FOwner.ExchangeOk = ok;
    return ok;
}

// Changes only the cache, within the current count; the module sees it at the next WritePeriods.
bool TDOChannel::SetPeriod(size_t i, uint16_t value)
{
    if (i >= FPeriodsCount) return false;
    FPeriods[i] = value;
    return true;
}

// Appends while fewer than MaxPeriods entries are held; a full list refuses the value.
bool TDOChannel::AddPeriod(uint16_t value)
{
    if (FPeriodsCount >= MaxPeriods) return false;
    FPeriods[FPeriodsCount++] = value;
    return true;
}

// Moves later entries down one place: with count 4, deleting 1 moves entries 2 and 3 to 1 and 2
// and leaves count 3; slot 3 keeps its old value but lies beyond the count.
void TDOChannel::DeletePeriod(size_t i)
{
    if (i >= FPeriodsCount) return;
    for (size_t k = i + 1; k < FPeriodsCount; ++k) FPeriods[k - 1] = FPeriods[k];
    --FPeriodsCount;
}

std::vector<TParameterView> TDOChannel::Describe() const
{
    std::vector<TParameterView> rows{
        {"safe mode", FlagText(FSafeMode), ""},
        {"start level", FlagText(FStartLevel), ""},
        {"periods count", IntToStr(FPeriodsCount), ""},
    };
    // One row per held period, so rows after the count are never shown.
    for (size_t i = 0; i < FPeriodsCount; ++i)
        rows.push_back({"period " + IntToStr(i), IntToStr(FPeriods[i]), "x100 ms"});
    rows.push_back({"output state", IntToStr(FState), ""});
    rows.push_back({"output value", FloatText(FOutputValue), ""});
    return rows;
}

// ---- TDIOManager ----

TDIOManager::TDIOManager(TBrevisModule& owner, uint8_t objectNumber, int index)
    : TModuleObject(owner, objectNumber, index), FChannel(MakeChannel(owner, objectNumber))
{
}

TDIOManager::~TDIOManager() = default;

// The module object keeps the 32 bits as bytes 8-15, 0-7, 24-31, 16-23.
TDIOManager::TStateBytes TDIOManager::Split(uint32_t word)
{
    // Example: word 0x11223344 splits into bytes {0x33, 0x44, 0x11, 0x22}.
    return {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 24),
            static_cast<uint8_t>(word >> 16)};
}

uint32_t TDIOManager::Assemble(const TStateBytes& b)
{
    // Undoes Split: the bytes {0x33, 0x44, 0x11, 0x22} assemble back into 0x11223344.
    return static_cast<uint32_t>(b[0]) << 8 | b[1] | static_cast<uint32_t>(b[2]) << 24 |
           static_cast<uint32_t>(b[3]) << 16;
}

bool TDIOManager::WriteSafeMode(std::string& message)
{
    message.clear();
    FOwner.Modified = true;
    FOwner.ExchangeOk = false;
    // The scope marks the safe-mode write as a plain set, so the guarded write may repeat it after
    // a damaged reply.
    const TWriteKindScope plainSet(*FChannel, TWriteKind::wkSet);
    if (!guarded::WriteBoolean(*FChannel, 3, FSafeMode)) return Fail(message, "Safemode property recording error!");
    FOwner.ExchangeOk = true;
    return true;
}

bool TDIOManager::ReadSafeMode(std::string& message)
{
    message.clear();
    int32_t value = 0;
    // ExchangeOk takes the read's outcome directly, and FSafeMode changes only when the read
    // succeeded.
    FOwner.ExchangeOk = guarded::ReadInteger(*FChannel, 3, value);
    if (!FOwner.ExchangeOk) return Fail(message, "Safemode property reading error!");
    FSafeMode = value != 0;
    return true;
}

bool TDIOManager::ReadStates(uint16_t property, TStateBytes& bytes)
{
    int32_t value = 0;
    const bool ok = guarded::ReadInteger(*FChannel, property, value);
    FOwner.ExchangeOk = ok;
    // The bytes are replaced only when the read arrived; a failure keeps the earlier bytes.
    if (ok) bytes = Split(static_cast<uint32_t>(value));
    return ok;
}

// Input states live in property 0 and the second states in property 4, both in the byte layout of
// Split.
bool TDIOManager::ReadInputStates() { return ReadStates(0, FInputBytes); }

bool TDIOManager::ReadSecondStates() { return ReadStates(4, FSecondBytes); }

bool TDIOManager::WriteOutputs(int32_t value)
{
    FOwner.Modified = true;
    FOwner.ExchangeOk = false;
    int32_t mask = 0;
    // In safe mode a failed mask read from property 2 ends the call with nothing written and
    // ExchangeOk false.
    if (FSafeMode && !guarded::ReadInteger(*FChannel, 2, mask)) return false;
    const bool ok = guarded::WriteInteger(*FChannel, 1, value | mask);
    FOwner.ExchangeOk = ok;
    return ok;
}

bool TDIOManager::ReadAll()
{
    std::string message;
    // The "&&" stops at the first failed read, and the safe-mode failure text is discarded, so
    // only the result and ExchangeOk report it.
    return ReadSafeMode(message) && ReadInputStates() && ReadSecondStates();
}

std::vector<TParameterView> TDIOManager::Describe() const
{
    return {
        {"safe mode", FlagText(FSafeMode), ""},
        {"input states", HexText(InputStates()), ""},
        {"second states", HexText(SecondStates()), ""},
    };
}

// ---- TDIOManagerExt ----

TDIOManagerExt::TDIOManagerExt(TBrevisModule& owner, uint8_t objectNumber, int index)
    : TModuleObject(owner, objectNumber, index), FChannel(MakeChannel(owner, objectNumber))
{
}

TDIOManagerExt::~TDIOManagerExt() = default;

bool TDIOManagerExt::WriteSafeMode(std::string& message)
{
    message.clear();
    FOwner.Modified = true;
    FOwner.ExchangeOk = false;
    const TWriteKindScope plainSet(*FChannel, TWriteKind::wkSet);
    // This object keeps safe mode in property 9, not in property 3 as TDIOManager does.
    if (!guarded::WriteBoolean(*FChannel, 9, FSafeMode)) return Fail(message, "Safemode property recording error!");
    FOwner.ExchangeOk = true;
    return true;
}

bool TDIOManagerExt::ReadSafeMode(std::string& message)
{
    message.clear();
    int32_t value = 0;
    FOwner.ExchangeOk = guarded::ReadInteger(*FChannel, 9, value);
    if (!FOwner.ExchangeOk) return Fail(message, "Safemode property reading error!");
    FSafeMode = value != 0;
    return true;
}

bool TDIOManagerExt::ReadInputWord(int i)
{
    // An index outside 0..WordCount-1 returns false with no exchange and leaves ExchangeOk
    // untouched.
    if (i < 0 || i >= WordCount) return false;
    int32_t value = 0;
    // Input word i is property i; output word i is property i + 4.
    const bool ok = guarded::ReadInteger(*FChannel, static_cast<uint16_t>(i), value);
    FOwner.ExchangeOk = ok;
    if (ok) FInputWords[static_cast<size_t>(i)] = static_cast<uint32_t>(value);
    return ok;
}

bool TDIOManagerExt::ReadOutputWord(int i)
{
    if (i < 0 || i >= WordCount) return false;
    int32_t value = 0;
    const bool ok = guarded::ReadInteger(*FChannel, static_cast<uint16_t>(i + 4), value);
    FOwner.ExchangeOk = ok;
    if (ok) FOutputWords[static_cast<size_t>(i)] = static_cast<uint32_t>(value);
    return ok;
}

bool TDIOManagerExt::WriteOutputWord(int i, uint16_t value)
{
    if (i < 0 || i >= WordCount) return false;
    FOwner.Modified = true;
    FOwner.ExchangeOk = false;
    int32_t mask = 0;
    // In safe mode the mask comes from property 8; the 16-bit value is ORed with the full 32-bit
    // mask before it is written.
    if (FSafeMode && !guarded::ReadInteger(*FChannel, 8, mask)) return false;
    // Only the module is written; FOutputWords changes at the next ReadOutputWord.
    const bool ok = guarded::WriteInteger(*FChannel, static_cast<uint16_t>(i + 4), value | mask);
    FOwner.ExchangeOk = ok;
    return ok;
}

bool TDIOManagerExt::ReadAll()
{
    std::string message;
    // The safe mode is read first, then all input words, then all output words, stopping at the
    // first failure.
    if (!ReadSafeMode(message)) return false;
    for (int i = 0; i < WordCount; ++i)
        if (!ReadInputWord(i)) return false;
    for (int i = 0; i < WordCount; ++i)
        if (!ReadOutputWord(i)) return false;
    return true;
}

uint8_t TDIOManagerExt::InputState(int n) const
{
    // A channel outside 0..ChannelCount-1 reads as 0.
    if (n < 0 || n >= ChannelCount) return 0;
    // Sixteen inputs per word, two bits each: channel 17 is bits 2-3 of word 1.
    return static_cast<uint8_t>(FInputWords[static_cast<size_t>(n / 16)] >> (2 * (n % 16)) & 0x3);
}

uint8_t TDIOManagerExt::OutputState(int n) const
{
    if (n < 0 || n >= ChannelCount) return 0;
    // One bit per output, sixteen per word: channel 17 is bit 1 of word 1, and the upper 16 bits
    // of each word are never used.
    return static_cast<uint8_t>(FOutputWords[static_cast<size_t>(n / 16)] >> (n % 16) & 0x1);
}

std::vector<TParameterView> TDIOManagerExt::Describe() const
{
    // One row for safe mode, then every input word and every output word in hexadecimal.
    std::vector<TParameterView> rows{{"safe mode", FlagText(FSafeMode), ""}};
    for (size_t i = 0; i < WordCount; ++i) rows.push_back({"input word " + IntToStr(i), HexText(FInputWords[i]), ""});
    for (size_t i = 0; i < WordCount; ++i)
        rows.push_back({"output word " + IntToStr(i), HexText(FOutputWords[i]), ""});
    return rows;
}

}  // namespace zevo
