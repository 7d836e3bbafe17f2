// Values the amplifier reports: into the model and onto the screen.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLineEdit>

#include "base/Log.h"
#include "control/DspOperations.h"
#include "control/SpeakerRoles.h"
#include "controller/ControlAccess.h"
#include "controller/EqualizerManager.h"
#include "ui/LanguageService.h"
#include "ui/Prompts.h"
#include "ui/WindowImplBase.h"

namespace kavelo {

using namespace controls;

void EqualizerManager::ReadDspValueCallback(int code, const Payload& value) {
    // ApplyDspValue writes the reported value into the model and describes what changed. Updates
    // that do not touch the live state stop here, and the switch below redraws only the affected
    // controls.
    const ValueUpdate u = ApplyDspValue(mModel, code, value);
    if (!u.live()) return;
    AbsorbReportedSettings();
    DspState& live = mModel.live;
    const bool current = u.channel == live.currChannel;
    switch (u.kind) {
        case UpdateKind::SourceSelector:
            // Shown without running the selector's handler: the amplifier is not
            // told back what it just reported.
            WindowImplBase::SelectItem(mUi.inputSource, live.inputSource, false);
            ShowInputOptions();
            break;
        case UpdateKind::MainVolume:
            // A reported main volume stops the GET_MAIN_VOLUME_TIMER before the volume is drawn.
            if (mWindow) mWindow->KillTimer(GET_MAIN_VOLUME_TIMER);
            ShowMainVolume();
            break;
        case UpdateKind::MainMute:
            WindowImplBase::SetSelected(mUi.mainMute, live.mainVolumeMute != 0, false);
            break;
        case UpdateKind::Filter:
            // Filter, EQ band and bypass reports are redrawn only for the current channel. Other
            // channels change in the model only.
            if (current) ShowFilter(u.channel);
            break;
        case UpdateKind::EqBand:
            if (current) ShowBandEditor(u.channel, u.band);
            break;
        case UpdateKind::Delay:
            ShowChannelDelay(u.channel);
            LogPrintA("update UI ch_delay->ch = %d, Delay %.3f\n", u.channel,
                      static_cast<double>(live.channels[u.channel].delay));
            break;
        case UpdateKind::Trim:
            ShowChannelVolume(u.channel);
            break;
        case UpdateKind::ChannelMute:
            WindowImplBase::SetSelected(mUi.chMute[u.channel], live.channels[u.channel].mute != 0,
                                        false);
            break;
        case UpdateKind::Phase:
            ShowPhase(u.channel);
            break;
        case UpdateKind::Mix:
            // Routing is drawn only for the selected input source. Reports for other sources stay
            // in the model.
            if (u.source == live.inputSource) {
                LogPrintA("set mix source = %d, ch = %d, mix_in = 0x%x\n", u.source, u.channel,
                          u.value);
                ShowMix(u.channel);
            }
            break;
        case UpdateKind::Roles:
            LogPrintA("DSP_CH_TYPE ch(%d), type(%d)\n", u.channel, live.outputs[u.channel]);
            ShowRoles();
            break;
        case UpdateKind::Link:
        case UpdateKind::Lock:
            // When the update is flagged as unlinked, a LinkCmd with 0 and an empty list is sent
            // before the modes are redrawn.
            if (u.unlinked) Send({LinkCmd{0, {}}});
            ShowModes();
            ActivateCurrentChannel();
            break;
        case UpdateKind::EqBypass:
            if (current) ShowBypassButton();
            break;
        case UpdateKind::AmpPower:
            ShowAmpPower();
            break;
        case UpdateKind::DspStatus:
            // Any DSP status report disconnects the device. The box appears only when the reported
            // value is 0.
            DisconnectDevice();
            if (u.value == 0) ConfirmBox(mWindow.data(), QStringLiteral("${dsp_is_off}"));
            break;
        default:
            break;
    }
}

void EqualizerManager::ReadMcuValueCallback(int code, const Payload& value) {
    // Only a handshake with a model mismatch shows anything, with u.value appended to the message.
    // Every other MCU value changes only the model.
    const ValueUpdate u = ApplyMcuValue(mModel, code, value, mLink.McuNormalMode);
    if (u.kind == UpdateKind::Handshake && u.modelMismatch) {
        ConfirmBox(mWindow.data(), QStringLiteral("%1 %2")
                                       .arg(GetText(QStringLiteral("${device_not_match}")))
                                       .arg(u.value));
    }
}

void EqualizerManager::ReadSenceValueCallback(int code, const Payload& value) {
    // A name another program wrote in a legacy code page is read in the chosen language's.
    mModel.nameCodePage =
        LegacyCodePageOfLanguage(LanguageService::Instance().GetLanguage().toStdString());
    ApplySceneValue(mModel, code, value);
}

}  // namespace kavelo
