#include "protocol/modbus_to_tarkal.h"

#include <cstring>

#include "protocol/buffer.h"
#include "protocol/tarkal_module.h"

namespace zevo {

void TModbusPOD::AddMapping(uint16_t reg, uint8_t object, uint16_t property)
{
    for (const TRecordPOD& r : FRows)
        if (r.Register == reg || (r.ObjectNumber == object && r.PropertyNumber == property)) return;
    FRows.push_back(TRecordPOD{reg, object, property});
}

bool TModbusPOD::FindRegister(uint8_t object, uint16_t property, uint16_t& reg) const
{
    for (const TRecordPOD& r : FRows)
        if (r.ObjectNumber == object && r.PropertyNumber == property) {
            reg = r.Register;
            return true;
        }
    return false;
}

TModbusToTarkal::TModbusToTarkal(TTarkalModule& module) : FModule(module)
{
    // The system object's properties sit at the same registers on every model.
    static constexpr uint16_t common[][2] = {{0, 0},   {2, 1},    {4, 2},   {6, 3},   {8, 5},   {10, 6},
                                             {12, 15}, {14, 16},  {160, 160}, {32, 100}, {34, 101}, {36, 102}};
    for (const auto& row : common) FMap.AddMapping(row[0], 0, row[1]);
}

namespace {

bool CrcMatches(const uint8_t* frame, size_t count)
{
    const uint16_t crc = Crc16(frame, count);
    return frame[count] == static_cast<uint8_t>(crc >> 8) && frame[count + 1] == static_cast<uint8_t>(crc);
}

}  // namespace

bool TModbusToTarkal::BuildRequest(uint8_t& requestLength, uint8_t& replyLength)
{
    TBuffer& tarkal = FModule.Buffer();
    uint16_t reg = 0;
    if (!FMap.FindRegister(tarkal.GetObjectNumber(), tarkal.GetPropertyNumber(), reg)) return false;
    FBuffer[0] = tarkal.GetAddress();
    FBuffer[2] = static_cast<uint8_t>(reg >> 8);
    FBuffer[3] = static_cast<uint8_t>(reg);
    FBuffer[4] = 0;
    FBuffer[5] = 2;
    if (tarkal.GetOperation() == 1) {
        // addr 16 regHi regLo 0 2 4 d0 d1 d2 d3 crcLo crcHi: the value keeps its Tarkal byte order.
        FBuffer[1] = 16;
        FBuffer[6] = 4;
        std::memcpy(FBuffer + 7, tarkal.Frame + 5, 4);
        PutCrc16(FBuffer, 11);
        requestLength = 13;
        replyLength = 8;
    } else {
        // addr 3 regHi regLo 0 2 crcLo crcHi; reply addr 3 4 d0 d1 d2 d3 crcLo crcHi.
        FBuffer[1] = 3;
        PutCrc16(FBuffer, 6);
        requestLength = 8;
        replyLength = 9;
    }
    return true;
}

bool TModbusToTarkal::AcceptReply()
{
    // The bus hands over exactly the length the request expects, and a write's acknowledgement
    // (8 bytes) fits inside a read reply's 9: its CRC then holds over its own bytes, and taken as
    // the answer it would make a read succeed with the request's own zero value. Only the function
    // the request asked for is an answer. The Tarkal frame still holds the request.
    const uint8_t asked = FModule.Buffer().GetOperation() == 1 ? 16 : 3;
    if (FBuffer[1] != asked) return false;
    switch (FBuffer[1]) {
        case 3: {
            if (!CrcMatches(FBuffer, 7)) return false;
            TBuffer& tarkal = FModule.Buffer();
            std::memcpy(tarkal.Frame + 5, FBuffer + 3, 4);
            tarkal.SetChecksum(Crc16(tarkal.Frame, 9));
            return true;
        }
        case 16:
            return CrcMatches(FBuffer, 6);
        default:
            // Exception replies (0x83, 0x90) and anything else.
            return false;
    }
}

}  // namespace zevo
