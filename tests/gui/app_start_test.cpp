// The application binary as a user starts it: without a display it explains itself instead of
// aborting; with one it loads Options.xml from its working directory, starts in the stored
// language and mode, and writes the options back when it ends; started elsewhere it keeps them in
// the user's configuration folder.
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

#include <filesystem>

#include "options/options_dm.h"
#include "tests/support/temp_dir.h"

using namespace zevo;

class TAppStartTest : public QObject {
    Q_OBJECT

private slots:
    void withoutDisplayPointsToTheDemo();
    void startsWithStoredOptionsAndSavesThem();
    void startedElsewhereKeepsItsOptionsInTheConfigurationFolder();
};

void TAppStartTest::withoutDisplayPointsToTheDemo()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    test::TTempDir dir("zevo-gui");
    QProcess app;
    app.setProcessEnvironment(env);
    app.setWorkingDirectory(QString::fromStdString(dir.Path().string()));
    app.start(QStringLiteral(ZEVO_APP_BIN), {});
    QVERIFY(app.waitForFinished(60000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 2);
    const QString err = QString::fromUtf8(app.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("bash scripts/demo.sh")), qPrintable(err));
    // It never got as far as the options.
    QVERIFY(!std::filesystem::exists(dir.Path() / "Options.xml"));
}

void TAppStartTest::startsWithStoredOptionsAndSavesThem()
{
    test::TTempDir dir("zevo-gui");
    {
        TOptionsDm options(dir.Path());
        options.Options().SetLanguageID(25);
        options.Options().SetLiteVersion(true);
        options.Options().AccessPoints()->SetAccessPointID(2);
    }
    QVERIFY(std::filesystem::exists(dir.Path() / "Options.xml"));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ZEVO_SCREENSHOT_DIR"), QString::fromStdString(dir.Path().string()));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setWorkingDirectory(QString::fromStdString(dir.Path().string()));
    app.start(QStringLiteral(ZEVO_APP_BIN), {});
    QVERIFY(app.waitForFinished(120000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
    QVERIFY(std::filesystem::exists(dir.Path() / "main.png"));

    TOptionsDm reread(dir.Path());
    QCOMPARE(reread.LoadOutcome(), TLoadOutcome::loLoaded);
    // Russian is not offered: the start switched to English and stored that.
    QCOMPARE(reread.Options().LanguageID(), 9);
    QVERIFY(reread.Options().LiteVersion());
    QCOMPARE(reread.Options().AccessPoints()->AccessPointID(), 2);
}

// Started from a desktop menu, the working folder is the home folder: nothing may land there.
void TAppStartTest::startedElsewhereKeepsItsOptionsInTheConfigurationFolder()
{
    test::TTempDir dir("zevo-gui");
    const std::filesystem::path home = dir.Path() / "home";
    const std::filesystem::path config = dir.Path() / "xdg";
    std::filesystem::create_directories(home);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ZEVO_SCREENSHOT_DIR"), QString::fromStdString(dir.Path().string()));
    env.insert(QStringLiteral("HOME"), QString::fromStdString(home.string()));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(config.string()));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setWorkingDirectory(QString::fromStdString(home.string()));
    app.start(QStringLiteral(ZEVO_APP_BIN), {});
    QVERIFY(app.waitForFinished(120000));
    QCOMPARE(app.exitCode(), 0);
    QVERIFY(std::filesystem::is_empty(home));
    TOptionsDm reread(config / "zevozedizoduv");
    QCOMPARE(reread.LoadOutcome(), TLoadOutcome::loLoaded);
}

QTEST_GUILESS_MAIN(TAppStartTest)
#include "app_start_test.moc"
