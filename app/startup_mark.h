#pragma once
// Start-up measurement: with ZEVO_STARTUP_MARK set in the environment, a program prints one line,
// "startup-mark rss_kb=<resident memory>", on stdout as soon as its main window has been exposed
// and painted for the first time, and quits. A benchmark that started the program reads the
// moment the line arrives; the application and a bare Qt program share this so that both are
// marked at the same point.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace zevo {

// VmRSS of this process in kB, 0 when /proc does not say.
inline long ResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            long kb = 0;
            for (char c : line)
                if (c >= '0' && c <= '9')
                    kb = kb * 10 + (c - '0');
            return kb;
        }
    }
    return 0;
}

class TStartupMark final : public QObject {
public:
    explicit TStartupMark(QObject* parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && !FDone) {
            auto* window = qobject_cast<QWindow*>(watched);
            if (window && window->isExposed()) {
                FDone = true;
                // The exposure paints the window right after this filter; mark once that is done.
                QTimer::singleShot(0, this, [] {
                    std::printf("startup-mark rss_kb=%ld\n", ResidentKilobytes());
                    std::fflush(stdout);
                    QCoreApplication::quit();
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool FDone = false;
};

// Call right after window.show(); does nothing unless ZEVO_STARTUP_MARK is set.
inline void InstallStartupMark(QWidget& window)
{
    const char* mark = std::getenv("ZEVO_STARTUP_MARK");
    if (!mark || !*mark)
        return;
    window.winId();  // makes sure the native window exists
    if (QWindow* handle = window.windowHandle())
        handle->installEventFilter(new TStartupMark(&window));
}

}  // namespace zevo
