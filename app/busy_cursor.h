#pragma once
#include <QApplication>
#include <QCursor>

namespace zevo {

// The hourglass while a window waits for its device (reading before showing, writing a change,
// listing files); the cursor comes back however the wait ends.
class TBusyCursor {
public:
    TBusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

}  // namespace zevo
