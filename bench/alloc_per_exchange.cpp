// Allocations per exchange: a poll loop that reads channels for hours must not touch the heap per
// frame. Every form of global operator new is replaced by one that counts, per thread, so that only
// the calling thread (the master's) is counted; the responder on the far side of the virtual line runs
// on a thread of its own and does not allocate anyway.
//
// For each of Tarkal read, Tarkal write, Modbus read and Modbus write: open the line, 10 exchanges to
// warm up (first-touch statics, lazily built objects), then 1000 counted ones.
#include <cstdio>
#include <cstdlib>
#include <fmt/core.h>
#include <new>
#include <vector>

#include "bench/bench_common.h"
#include "bench/bench_responder.h"

namespace {

thread_local unsigned long long tAllocations = 0;

void* Allocate(std::size_t size)
{
    ++tAllocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    return nullptr;
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment)
{
    ++tAllocations;
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = (size + align - 1) / align * align;
    return std::aligned_alloc(align, rounded == 0 ? align : rounded);
}

void* OrThrow(void* p)
{
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(std::size_t size) { return OrThrow(Allocate(size)); }
void* operator new[](std::size_t size) { return OrThrow(Allocate(size)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return OrThrow(AllocateAligned(size, a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return OrThrow(AllocateAligned(size, a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, a);
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using namespace zevo;
using namespace zevo::bench;

constexpr int32_t kValue = 0x12345678;
constexpr int kWarmUp = 10;
constexpr int kCounted = 1000;

enum class TOperation { Read, Write };

// Returns false when the line could not be opened or an exchange failed (a failed exchange may take
// another path, e.g. a purge after a time-out, so its count would not be the frame path's).
bool Measure(TBenchResponder& responder, TTransferProtocol protocol, TOperation operation, const char* name)
{
    responder.SetMode(protocol == TTransferProtocol::tpModbus ? TBenchResponder::TMode::Modbus
                                                               : TBenchResponder::TMode::Tarkal);
    TMasterStack stack(responder.PortPath(), 200, protocol);
    if (!stack.Open()) {
        fmt::print(stderr, "cannot open {}: {}\n", responder.PortPath(), stack.Bus.LastError());
        return false;
    }
    long failed = 0;
    auto exchange = [&] {
        if (operation == TOperation::Read) {
            int32_t value = 0;
            if (!stack.Module.ReadInteger(0, 0, value) || value != kValue) ++failed;
        } else {
            if (!stack.Module.WriteInteger(160, 0, kValue)) ++failed;
        }
    };
    for (int i = 0; i < kWarmUp; ++i) exchange();
    const unsigned long long before = tAllocations;
    for (int i = 0; i < kCounted; ++i) exchange();
    const unsigned long long counted = tAllocations - before;
    stack.Close();
    fmt::print("{:<13} allocations per exchange: {}  ({} allocations in {} exchanges, {} failed)\n", name,
               static_cast<double>(counted) / kCounted, counted, kCounted, failed);
    return failed == 0;
}

}  // namespace

int main()
{
    TBenchResponder responder(kValue);
    if (!responder.Ok()) {
        fmt::print(stderr, "{}\n", responder.LastError());
        return 1;
    }
    fmt::print("alloc_per_exchange: {} exchanges after {} to warm up, counting operator new on the calling thread\n",
               kCounted, kWarmUp);
    // A zero is only worth something if the counter can see an allocation at all. The vector escapes
    // through a volatile read, so the compiler may not fold its new/delete pair away.
    {
        const unsigned long long before = tAllocations;
        std::vector<int> probe(100, 1);
        volatile int sink = probe[static_cast<size_t>(probe.size() - 1)];
        (void)sink;
        if (tAllocations == before) {
            fmt::print(stderr, "the counting operator new is not in use\n");
            return 1;
        }
    }
    bool ok = true;
    ok &= Measure(responder, TTransferProtocol::tpTarkal, TOperation::Read, "Tarkal read");
    ok &= Measure(responder, TTransferProtocol::tpTarkal, TOperation::Write, "Tarkal write");
    ok &= Measure(responder, TTransferProtocol::tpModbus, TOperation::Read, "Modbus read");
    ok &= Measure(responder, TTransferProtocol::tpModbus, TOperation::Write, "Modbus write");
    return ok ? 0 : 1;
}
