#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "transport/access_point.h"

namespace zevo::test {

// A module's file manager object behind an access point: no line, no time. It answers Tarkal
// frames for its object number the way the module's file store does:
//   0 read: file count | 1 write: select | 2 write: restart the name | 3 read: next four name
//   characters, most significant first, zero padded | 4 write: open (1 in, 0 out) | 5 write:
//   close (a file copied in takes its new contents now) | 6 read: information | 7 read: next
//   data word (no data at the end) / write: append its bytes | 8 read: the last data word moved
//   through property 7, in either direction.
// Frames can be lost on the way in (the module never sees them) or on the way back (the module
// acted, the reply is gone).
class TFileStoreAccessPoint final : public TAccessPoint {
public:
    struct TFile {
        std::string Name;
        uint32_t Info = 0;
        std::vector<uint8_t> Data;
    };
    enum class TLoss { None, Request, Reply };
    // operation 0 read, 1 write; the property; how many frames with that (operation, property)
    // came before this one.
    using TLossRule = std::function<TLoss(uint8_t operation, uint16_t property, int previous)>;

    explicit TFileStoreAccessPoint(uint8_t objectNumber = 18) : FObject(objectNumber) {}

    std::vector<TFile> Files;
    TLossRule Loss;
    // Every attempt, in order, as (operation, property, value).
    struct TSeen {
        uint8_t Operation;
        uint16_t Property;
        int32_t Value;
    };
    std::vector<TSeen> Seen;
    int Count(uint8_t operation, uint16_t property) const;
    bool FileOpen() const { return FMode >= 0; }

    bool Transfer(const uint8_t* request, size_t requestLength, size_t replyLength, uint8_t* reply) override;
    void SetTimeout(int value) override { FTimeout = value; }
    int GetTimeout() override { return FTimeout; }

private:
    int32_t Act(uint8_t operation, uint16_t property, int32_t value);
    TFile* Selected();

    uint8_t FObject;
    int FTimeout = 50;
    size_t FSelected = 0;
    size_t FNamePosition = 0;
    int FMode = -1;
    size_t FPosition = 0;
    std::vector<uint8_t> FIncoming;
    uint32_t FLastWord = 0;
};

}  // namespace zevo::test
