#pragma once
#include <QApplication>
#include <QCursor>

namespace zevo {

// The hourglass while a window reads its device before showing; the cursor comes back however
// the reading ends.
class TBusyCursor {
public:
    TBusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

}  // namespace zevo
