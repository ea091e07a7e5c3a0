#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include <QList>
#include <QPointF>

namespace zevo {

// One channel of a played-back file, kept at the chart's resolution rather than the file's: every
// Bucket values fold into their lowest and highest point (in time order), so a file of a hundred
// million rounds is drawn from a few thousand points, spikes included, and its memory does not grow
// with the file. With a bucket of one the curve is the file's own points.
//
// A value that is not finite (a failed read is stored as NaN) was not measured: no point, and the
// line breaks there, so the curve goes on as a new piece after the gap. In a bucket of several
// values the break lands at the bucket's edge: before its points when the gap came first, after
// them otherwise. Pieces never outnumber buckets.
//
// With a chunk size, a piece also ends after that many points and the next one goes on from its last
// point (the two share it, so the line has no break there): a chart lays a whole series out again
// whenever it changes, and only the newest chunk changes while a file is read.
class TPlaybackCurve {
public:
    explicit TPlaybackCurve(uint64_t bucket = 1, size_t chunk = 0) : FBucket(bucket == 0 ? 1 : bucket), FChunk(chunk) {}

    void Add(double x, double y);
    // The file has ended: the bucket still open is drawn too.
    void Finish();

    uint64_t Bucket() const { return FBucket; }
    const std::vector<QList<QPointF>>& Pieces() const { return FPieces; }
    // The first piece that changed since MarkDrawn (Pieces().size() when none did).
    size_t FirstChanged() const { return std::min(FFirstChanged, FPieces.size()); }
    // The pieces before next are drawn as they stand (all of them by default).
    void MarkDrawn(size_t next = NoChange) { FFirstChanged = next >= FPieces.size() ? NoChange : next; }

    // Over the finite values added (false until one was).
    bool HasValues() const { return FHasValues; }
    double MinY() const { return FMinY; }
    double MaxY() const { return FMaxY; }
    // Values that were not finite.
    uint64_t Gaps() const { return FGaps; }

    static constexpr size_t NoChange = std::numeric_limits<size_t>::max();

private:
    void CloseBucket();
    void Emit(const QPointF& point);

    uint64_t FBucket;
    size_t FChunk;
    std::vector<QList<QPointF>> FPieces;
    size_t FFirstChanged = NoChange;
    // The next point starts a new piece.
    bool FBreak = false;
    // The open bucket.
    uint64_t FCount = 0;
    bool FHasPoint = false;
    QPointF FLow;
    QPointF FHigh;
    bool FGapBefore = false;
    bool FGapAfter = false;
    bool FHasValues = false;
    double FMinY = 0;
    double FMaxY = 0;
    uint64_t FGaps = 0;
};

}  // namespace zevo
