// Start-up cost of the device model: the application creates one module object of every model
// class (45 objects, each with its channels and its Modbus register map) before its main window
// shows. Measures time and heap for that, beside the floor of the same number of bare protocol
// modules (what any module object costs before its model adds channels and registers).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fmt/core.h>
#include <memory>
#include <new>
#include <vector>

#include "devices/models.h"

namespace {

// Live heap bytes, tracked through a size header on every allocation.
std::size_t gLive = 0;
std::size_t gPeak = 0;
unsigned long gCount = 0;

void* Allocate(std::size_t size)
{
    auto* p = static_cast<std::size_t*>(std::malloc(size + sizeof(std::max_align_t)));
    if (!p) throw std::bad_alloc();
    *p = size;
    gLive += size;
    gPeak = gLive > gPeak ? gLive : gPeak;
    ++gCount;
    return reinterpret_cast<char*>(p) + sizeof(std::max_align_t);
}

void Release(void* q) noexcept
{
    if (!q) return;
    auto* p = reinterpret_cast<std::size_t*>(static_cast<char*>(q) - sizeof(std::max_align_t));
    gLive -= *p;
    std::free(p);
}

template <typename F>
double Seconds(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }

int main()
{
    using namespace zevo;
    // First creation: what the application pays once at start, cold caches and all.
    const std::size_t before = gLive;
    const unsigned long countBefore = gCount;
    std::unique_ptr<TModuleSet> set;
    const double cold = Seconds([&] { set = std::make_unique<TModuleSet>(); });
    const std::size_t bytes = gLive - before;
    const unsigned long allocations = gCount - countBefore;
    const std::size_t modules = set->All().size();

    // Warm repetitions for a steadier figure.
    constexpr int reps = 50;
    double warm = 1e9;
    for (int i = 0; i < reps; ++i) {
        set.reset();
        warm = std::min(warm, Seconds([&] { set = std::make_unique<TModuleSet>(); }));
    }

    // Floor: the same number of bare protocol modules (frame buffer, translator with the system rows).
    std::vector<std::unique_ptr<TTarkalModule>> bare;
    const std::size_t bareBefore = gLive;
    const double bareTime = Seconds([&] {
        for (std::size_t i = 0; i < modules; ++i) bare.push_back(std::make_unique<TTarkalModule>());
    });
    const std::size_t bareBytes = gLive - bareBefore;

    fmt::print("model_set: one object of every model ({} module objects)\n", modules);
    fmt::print("ours        first {:7.3f} ms  warm {:7.3f} ms  heap {:8.1f} KiB in {} allocations (target <= 5 ms, <= 2048 KiB)\n",
               cold * 1e3, warm * 1e3, static_cast<double>(bytes) / 1024.0, allocations);
    fmt::print("bare floor  {:7.3f} ms  heap {:8.1f} KiB ({} bare protocol modules)\n", bareTime * 1e3,
               static_cast<double>(bareBytes) / 1024.0, modules);
    return 0;
}
