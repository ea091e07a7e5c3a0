// The peer of app_cold_start: a bare Qt program that shows an empty main window of the
// application's size and marks the moment it is exposed, exactly as the application does.
#include <QApplication>
#include <QMainWindow>

#include "app/startup_mark.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1000, 560);
    window.show();
    zevo::InstallStartupMark(window);
    return QApplication::exec();
}
