#include "app/device/device_service_dlg.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dm.h"
#include "devices/brevis_module.h"
#include "localization/device_service_language.h"
#include "registry/device_settings.h"

namespace zevo {

namespace {

const TDeviceServiceTexts& Texts() { return DeviceServiceLanguage().Current(); }
QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TDeviceServiceDlg::TDeviceServiceDlg(TDm& dm, QWidget* parent) : QDialog(parent), FDm(dm)
{
    // Modal to its own window only (the traffic window stays usable).
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("DeviceServiceDlg"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(12);
    FFirmwareCaption = new QLabel(this);
    FirmwareLb = new QLabel(this);
    FirmwareLb->setObjectName(QStringLiteral("FirmwareLb"));
    FMachineTimeCaption = new QLabel(this);
    MachineTimeLb = new QLabel(this);
    MachineTimeLb->setObjectName(QStringLiteral("MachineTimeLb"));
    MachineTimeLb->setCursor(Qt::PointingHandCursor);
    MachineTimeLb->installEventFilter(this);
    for (QLabel* value : {FirmwareLb, MachineTimeLb}) {
        value->setFrameShape(QFrame::StyledPanel);
        value->setMinimumWidth(160);
        QFont font = value->font();
        font.setBold(true);
        value->setFont(font);
    }
    grid->addWidget(FFirmwareCaption, 0, 0);
    grid->addWidget(FirmwareLb, 0, 1);
    grid->addWidget(FMachineTimeCaption, 1, 0);
    grid->addWidget(MachineTimeLb, 1, 1);
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    CloseBtn = new QPushButton(this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(CloseBtn);
    layout->addLayout(buttons);

    InputText = [this](const QString& title, const QString& prompt, QString& text) {
        bool ok = false;
        const QString answer = QInputDialog::getText(this, title, prompt, QLineEdit::Normal, text, &ok);
        if (ok)
            text = answer;
        return ok;
    };
    ShowMessage = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    UpdateLanguage();
}

TDeviceServiceDlg::~TDeviceServiceDlg() { StopClock(); }

void TDeviceServiceDlg::UpdateLanguage()
{
    const TDeviceServiceTexts& t = Texts();
    setWindowTitle(Q(t.Title));
    FFirmwareCaption->setText(Q(t.FirmwareVersion));
    FMachineTimeCaption->setText(Q(t.MachineTime));
    CloseBtn->setText(Q(t.Close));
    if (!FFirmwareRead)
        FirmwareLb->setText(Q(t.NotAvailable));
}

void TDeviceServiceDlg::Execute(TBrevisModule& module)
{
    Prepare(module);
    exec();
}

void TDeviceServiceDlg::Prepare(TBrevisModule& module)
{
    StopClock();
    FModule = &module;
    FFirmwareRead = false;
    FirmwareLb->setText(Q(Texts().NotAvailable));
    MachineTimeLb->setText(QStringLiteral("0"));
    const uint32_t version = module.SystemChannel().FirmwareVersion();
    if (module.ExchangeOk) {
        FFirmwareRead = true;
        FirmwareLb->setText(Q(FirmwareVersionText(version)));
        StartClock();
    }
}

void TDeviceServiceDlg::ClockTimerTimer()
{
    // A tick while another exchange waits for its reply is skipped: the line carries one at a time.
    if (!FModule || FDm.Pump().ExchangeRunning())
        return;
    if (FDm.LineDown()) {
        // The clock is read again once the window is opened on a working line.
        StopClock();
        MachineTimeLb->setToolTip(Q(FDm.LineStoppedText()));
        return;
    }
    const uint32_t seconds = FModule->SystemChannel().ReadMachineTime();
    if (FModule->ExchangeOk)
        MachineTimeLb->setText(Q(MachineTimeText(seconds)));
}

void TDeviceServiceDlg::MachineTimeLbClick()
{
    if (!FModule || !ClockRunning() || FDm.Pump().ExchangeRunning())
        return;
    StopClock();
    const TDeviceServiceTexts& t = Texts();
    QString text = MachineTimeLb->text();
    if (InputText && InputText(Q(t.InputMachineTime), Q(t.MachineTime + ":"), text) &&
        !FModule->SystemChannel().WriteMachineTime(ParseMachineTime(text.toStdString()))) {
        // The clock goes on showing the module's own time: without a word the user would take the
        // time entered for set, or the click for lost.
        if (ShowMessage) ShowMessage(Q(FDm.Explain(t.MachineTimeNotWritten)));
    }
    StartClock();
}

bool TDeviceServiceDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == MachineTimeLb && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        MachineTimeLbClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TDeviceServiceDlg::done(int result)
{
    StopClock();
    QDialog::done(result);
}

void TDeviceServiceDlg::StartClock()
{
    if (FTimer == 0)
        FTimer = FDm.Timers().AddTimer(ClockMs, true, [this] { ClockTimerTimer(); });
}

void TDeviceServiceDlg::StopClock()
{
    if (FTimer != 0)
        FDm.Timers().RemoveTimer(FTimer);
    FTimer = 0;
}

}  // namespace zevo
