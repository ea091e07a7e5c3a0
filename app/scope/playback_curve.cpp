/*
 * Folds added values bucket by bucket. Add tracks the open bucket's lowest and highest finite
 * points and whether a gap came before or after them, and CloseBucket writes those points out in x
 * order through Emit. Emit appends to the last piece, opening a new piece on a break or when a
 * chunk fills. Finish draws a partly filled last bucket.
 */
#include "app/scope/playback_curve.h"

#include <algorithm>
#include <cmath>

namespace zevo {

void TPlaybackCurve::Add(double x, double y)
{
    if (!std::isfinite(y)) {
        ++FGaps;
        (FHasPoint ? FGapAfter : FGapBefore) = true;
    } else {
        const QPointF point(x, y);
        if (!FHasPoint) {
            FLow = FHigh = point;
            FHasPoint = true;
        } else if (y < FLow.y()) {
            FLow = point;
        } else if (y > FHigh.y()) {
            FHigh = point;
        }
        if (!FHasValues) {
            FMinY = FMaxY = y;
            FHasValues = true;
        }
        FMinY = std::min(FMinY, y);
        FMaxY = std::max(FMaxY, y);
    }
    // A non-finite value still counts toward the bucket, so with a bucket of 3 the values 1, NaN,
    // 2 close it after the 2.
    if (++FCount >= FBucket) CloseBucket();
}

void TPlaybackCurve::Finish()
{
    if (FCount > 0) CloseBucket();
}

void TPlaybackCurve::CloseBucket()
{
    if (FGapBefore) FBreak = true;
    if (FHasPoint) {
        if (FLow == FHigh) {
            Emit(FLow);
        } else {
            // Low and high go out in x order so the line runs forward in time; a bucket with a
            // single point emits it once.
            Emit(FLow.x() <= FHigh.x() ? FLow : FHigh);
            Emit(FLow.x() <= FHigh.x() ? FHigh : FLow);
        }
    }
    if (FGapAfter || (FGapBefore && !FHasPoint)) FBreak = true;
    FCount = 0;
    FHasPoint = false;
    FGapBefore = FGapAfter = false;
}

void TPlaybackCurve::Emit(const QPointF& point)
{
    if (FPieces.empty() || FBreak) {
        // A gap before the first point is no break: nothing was drawn before it.
        if (FPieces.empty() || !FPieces.back().isEmpty()) FPieces.emplace_back();
        FBreak = false;
    } else if (FChunk > 1 && static_cast<size_t>(FPieces.back().size()) >= FChunk) {
        const QPointF joint = FPieces.back().back();
        FPieces.emplace_back();
        FPieces.back().append(joint);
    }
    FPieces.back().append(point);
    FFirstChanged = std::min(FFirstChanged, FPieces.size() - 1);
}

}  // namespace zevo
