#include "app/channels/install_channel_windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "app/channels/di_channel_form.h"
#include "app/channels/do_channel_form.h"
#include "app/channels/do_sequence_form.h"
#include "app/dm.h"
#include "app/main_form.h"
#include "app/screenshots.h"
#include "app/virtual_tools_forms.h"
#include "devices/discrete_channels.h"

namespace zevo {

namespace {

// A found-device record for a module the screenshot line is known to carry, in whichever of the
// two protocols it answers; nullptr when it does not answer.
std::unique_ptr<TDeviceProps> ScreenshotDevice(TDm& dm, uint8_t address, uint16_t type)
{
    const TDeviceRegisterRecord* record = dm.DeviceRegister().FindByCode(type);
    for (uint8_t protocol : {uint8_t(1), uint8_t(0)}) {
        auto device = std::make_unique<TDeviceProps>(address, static_cast<uint8_t>(dm.Bus().BaudRate()), 0, protocol,
                                                     type, record ? record->Name : std::string(), 0, 0xFFFF, 0,
                                                     -1, 0, 8);
        dm.SelectedDevice = device.get();
        dm.ChooseModule();
        if (dm.CurrentModule) {
            dm.CurrentModule->SystemChannel().ConnectionTest();
            if (dm.CurrentModule->ExchangeOk)
                return device;
        }
    }
    dm.SelectedDevice = nullptr;
    std::fprintf(stderr, "zevozedizoduv: no module of type %d answers at address %d\n", type, address);
    return nullptr;
}

// Saves once the windows have been laid out and painted and the output picture has been
// refreshed from the module (500 ms), then quits.
void SaveLater(QWidget& anchor, std::function<void()> save)
{
    QTimer::singleShot(1200, &anchor, [save = std::move(save)] {
        save();
        EndScreenshotRun();
    });
}

// "do-sequence": output 1 of the ORN-DO-BUS at address 4; the sequence editor with four periods
// (the period dialog as it sets the second), the sequence written and played, the output window.
void DOSequenceScenario(TMainForm& form, TDm& dm, const QString& folder)
{
    if (!ConnectForScreenshot(form)) {
        EndScreenshotRun();
        return;
    }
    static std::unique_ptr<TDeviceProps> device;
    device = ScreenshotDevice(dm, 4, 5);
    if (!device) {
        EndScreenshotRun();
        return;
    }
    auto* window = new TORN_DO_ChannelForm(dm, &form);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->ShowMessage = [](const QString& text) { std::fprintf(stderr, "message: %s\n", text.toUtf8().constData()); };
    if (!window->Prepare(*device, *dm.CurrentModule, 0)) {
        std::fprintf(stderr, "zevozedizoduv: the output window did not open\n");
        EndScreenshotRun();
        return;
    }
    window->show();
    window->RunSequenceEditor = [folder](TDOSequenceForm& editor) {
        editor.show();
        // Durations in seconds and tenths as a user sets them.
        const int durations[][2] = {{1, 5}, {3, 0}, {1, 5}, {6, 0}};
        int step = 0;
        editor.RunPeriodDialog = [&](TDurationPeriodForm& dialog) {
            dialog.SecondsBar->setValue(durations[step][0]);
            dialog.MillisecondsBar->setValue(durations[step][1]);
            if (step == 1) {
                dialog.show();
                QCoreApplication::processEvents();
                SaveScreenshot(dialog, folder, QStringLiteral("do-period"));
                dialog.hide();
            }
            ++step;
            return true;
        };
        editor.StartLevelBox->setCurrentIndex(1);
        for (size_t i = 0; i < std::size(durations); ++i) editor.NewBtnClick();
        QCoreApplication::processEvents();
        SaveScreenshot(editor, folder, QStringLiteral("do-sequence"));
        return true;
    };
    window->SequenceBtnClick();
    window->PlayBtnClick();
    SaveLater(*window, [window, folder] { SaveScreenshot(*window, folder, QStringLiteral("do-channel")); });
}

// "di": input 1 of the ORN-DI-BUS at address 3, running.
void DIScenario(TMainForm& form, TDm& dm, const QString& folder)
{
    if (!ConnectForScreenshot(form)) {
        EndScreenshotRun();
        return;
    }
    static std::unique_ptr<TDeviceProps> device;
    device = ScreenshotDevice(dm, 3, TORN_DI_ChannelForm::DiModuleType);
    if (!device) {
        EndScreenshotRun();
        return;
    }
    auto* window = new TORN_DI_ChannelForm(dm, &form);
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (!window->Prepare(*device, *dm.CurrentModule, 0)) {
        std::fprintf(stderr, "zevozedizoduv: the input window did not open\n");
        EndScreenshotRun();
        return;
    }
    window->show();
    window->StartBtnClick();
    SaveLater(*window, [window, folder] { SaveScreenshot(*window, folder, QStringLiteral("di")); });
}

}  // namespace

void InstallChannelWindows(TMainForm& form, TDm& dm)
{
    (void)dm;
    form.Windows.ChannelWindows["TORN_DO_ChannelForm"] = [](const TChannelWindowContext& context) {
        TORN_DO_ChannelForm window(context.Dm, context.Parent);
        if (window.Prepare(context.Device, context.Module, context.Object))
            window.exec();
    };
    form.Windows.ChannelWindows["TORN_DI_ChannelForm"] = [&form](const TChannelWindowContext& context) {
        TORN_DI_ChannelForm window(context.Dm, context.Parent);
        // The generator button brings the emulator's remote contact, set to this very input.
        window.RemoteContactWindow = [&form, &window]() -> QWidget* {
            TRemoteContactForm& contact = form.RemoteContactWindow();
            contact.RefreshDevices();
            if (const TDIChannel* channel = window.Channel())
                contact.Choose(channel->Owner().Address(), channel->ObjectNumber());
            return &contact;
        };
        if (window.Prepare(context.Device, context.Module, context.Object))
            window.exec();
        window.Finish();
    };
    RegisterScreenshotScenario(QStringLiteral("do-sequence"), DOSequenceScenario);
    RegisterScreenshotScenario(QStringLiteral("di"), DIScenario);
}

}  // namespace zevo
