#pragma once
// A window's responsiveness as a benchmark sees it: the intervals between the ticks of a short
// precise timer on the UI thread. A stall of the event loop shows as one long interval.
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "bench/bench_common.h"

namespace zevo::bench {

class THeartbeat {
public:
    explicit THeartbeat(int intervalMs = 1)
    {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(intervalMs);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const double now = WallSeconds();
            if (FLast > 0) FGaps.push_back((now - FLast) * 1000.0);
            FLast = now;
        });
    }
    void Start()
    {
        FGaps.clear();
        FLast = 0;
        FTimer.start();
    }
    void Stop() { FTimer.stop(); }
    double MaxMs() const { return FGaps.empty() ? 0 : *std::max_element(FGaps.begin(), FGaps.end()); }
    double PercentileMs(double p) const
    {
        if (FGaps.empty()) return 0;
        std::vector<double> sorted = FGaps;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())))];
    }
    size_t Ticks() const { return FGaps.size(); }

private:
    QTimer FTimer;
    std::vector<double> FGaps;
    double FLast = 0;
};

}  // namespace zevo::bench
