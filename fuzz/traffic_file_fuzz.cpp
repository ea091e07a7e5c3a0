// Saved traffic recordings are opened from wherever a user keeps them. Every input is the text of
// a recording, read as the traffic window reads a file (into the monitor, each package decoded as
// the window shows it). Besides crashes it stops on broken properties:
// - a failure names its reason;
// - what loads is a valid mode, and packages of 1..65535 bytes, a direction of 0 or 1 and a time
//   stamp that is a date;
// - a recording that loads saves to a text that loads to the same packages, mode and port, and
//   saves again to the very same text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "helper/date_time.h"
#include "platform/clock.h"
#include "registry/package_container.h"
#include "registry/traffic_serializer.h"

namespace {

bool SameItems(const zevo::TPackageContainer& a, const zevo::TPackageContainer& b)
{
    if (a.Count() != b.Count()) return false;
    for (int i = 0; i < a.Count(); ++i) {
        const zevo::TContainerItem& x = *a.Items(i);
        const zevo::TContainerItem& y = *b.Items(i);
        if (x.Direction() != y.Direction() || x.TimeStamp() != y.TimeStamp() ||
            !std::equal(x.Data().begin(), x.Data().end(), y.Data().begin(), y.Data().end()))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    zevo::TFakeClock clock;
    zevo::TTrafficMonitor monitor;
    int rows = 0;
    monitor.OnRowAdded = [&](const zevo::TTrafficRow& row, zevo::TContainerItem*) {
        FUZZ_CHECK(!row.Time.empty() && !row.Direction.empty());
        ++rows;
    };
    zevo::TTrafficMode mode = zevo::TTrafficMode::tmModbus;
    uint8_t port = 0;
    std::string why;
    const bool loaded = zevo::TTrafficSerializer::LoadFromText(text, monitor.Container(), mode, port, clock, &why);
    FUZZ_CHECK(loaded || !why.empty());
    FUZZ_CHECK(rows == monitor.Container().Count());
    monitor.SetMode(mode);
    for (int i = 0; i < monitor.Container().Count(); ++i) {
        const zevo::TContainerItem& item = *monitor.Container().Items(i);
        FUZZ_CHECK(item.Length() > 0 && item.Direction() <= 1);
        FUZZ_CHECK(zevo::IsValidDateTime(item.TimeStamp()));
        const zevo::TTrafficView view = monitor.Decode(item);
        FUZZ_CHECK(!view.Nodes.empty());
    }
    if (!loaded) return 0;
    FUZZ_CHECK(mode == zevo::TTrafficMode::tmTarkal || mode == zevo::TTrafficMode::tmModbus);

    const std::string saved = zevo::TTrafficSerializer::SaveToText(monitor.Container(), mode, port);
    zevo::TPackageContainer again;
    zevo::TTrafficMode modeAgain = zevo::TTrafficMode::tmModbus;
    uint8_t portAgain = 0;
    why.clear();
    if (!zevo::TTrafficSerializer::LoadFromText(saved, again, modeAgain, portAgain, clock, &why)) {
        std::fprintf(stderr, "saved text does not load: %s\n", why.c_str());
        FUZZ_CHECK(false);
    }
    FUZZ_CHECK(modeAgain == mode && portAgain == port);
    FUZZ_CHECK(SameItems(monitor.Container(), again));
    FUZZ_CHECK(zevo::TTrafficSerializer::SaveToText(again, modeAgain, portAgain) == saved);
    return 0;
}
