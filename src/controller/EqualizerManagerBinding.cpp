// Binding the main layout's named controls to the controller.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>

#include "base/Markers.h"
#include "control/SpeakerRoles.h"
#include "controller/ControlAccess.h"
#include "controller/EqualizerManager.h"
#include "ui/WindowImplBase.h"
#include "ui/WindowMessage.h"

namespace kavelo {

using namespace controls;

namespace {

// Combo items at a given height for the display scale.
void SetItemHeights(QComboBox* combo, int scalePercent) {
    // Every control may be missing from the layout, so a null combo is passed over.
    if (!combo) return;
    // The 16-pixel base height scales by the display percent with integer division: 150 gives 24,
    // 125 gives 20, and 110 gives 17 because 17.6 is truncated.
    const int height = 16 * scalePercent / 100;
    // Only the items present now get the size hint; items added to the combo later have none.
    for (int i = 0; i < combo->count(); ++i)
        combo->setItemData(i, QSize(0, height), Qt::SizeHintRole);
}

}  // namespace

// Looks up every named control of the main layout once and keeps the pointers in mUi, null where
// the layout has no such control. The later Show and Set helpers take those pointers as they are.
// It also gives the link its main receiver, so the link's replies are posted to this window.
void EqualizerManager::BindControls(WindowImplBase* window) {
    mWindow = window;
    // Replacing mSink destroys any earlier sink, so the link's MainReceiver is pointed at the new
    // one on the next line.
    mSink = std::make_unique<QtMessageSink>(window);
    mLink.MainReceiver = mSink.get();
    auto find = [window](const QString& name) { return window->FindControl(name); };
    auto button = [window](const QString& name) {
        return window->FindControl<QAbstractButton>(name);
    };
    auto slider = [window](const QString& name) {
        return window->FindControl<QAbstractSlider>(name);
    };
    auto edit = [window](const QString& name) { return window->FindControl<QLineEdit>(name); };
    auto combo = [window](const QString& name) { return window->FindControl<QComboBox>(name); };
    // The pattern takes the index, so "eq_freq_%d" with 3 names the control "eq_freq_3".
    auto indexed = [](const char* pattern, int i) { return QString::asprintf(pattern, i); };
    const int scale = window->ScalePercent();

    mUi.btnConnect = button(QStringLiteral("btnConnect"));
    mUi.ampOnOff = button(QStringLiteral("btn_amp_onoff"));
    mUi.debug = find(QStringLiteral("btn_debug"));
    // The debug button shows only while the debug marker file exists.
    SetVisible(mUi.debug, MarkerFileExists(MARKER_DEBUG));
    mUi.advance = find(QStringLiteral("btn_advance"));
    mUi.inputSource = combo(QStringLiteral("btn_input_source"));
    if (mUi.inputSource) {
        SetItemHeights(mUi.inputSource, scale);
        if (auto* view = qobject_cast<QListView*>(mUi.inputSource->view())) {
            // Rows are hidden, not removed, so row i still stands for InputSource(i). Rows past
            // either the combo's count or kInputSources keep their visibility.
            for (int i = 0; i < mUi.inputSource->count() && i < kInputSources; ++i)
                view->setRowHidden(i, !InputSource(i)->visible);
        }
    }
    mUi.equalizer = find(QStringLiteral("equalizer"));
    mUi.mainVolumeEdit = edit(QStringLiteral("edit_main_volume"));
    mUi.mainVolumeSlider = slider(QStringLiteral("slider_main_volume"));
    if (mUi.mainVolumeSlider) {
        // This is the slider's starting position until ShowMainVolume and a read-back give the
        // model's value.
        mUi.mainVolumeSlider->setRange(0, kMaxMainVolume);
        SetSliderValue(mUi.mainVolumeSlider, 30);
    }
    mUi.mainMute = button(QStringLiteral("main_mute"));

    mUi.unit = combo(QStringLiteral("comb_ch_unit"));
    mUi.hpType = combo(QStringLiteral("hp_type"));
    mUi.lpType = combo(QStringLiteral("lp_type"));
    mUi.hpSlope = combo(QStringLiteral("hp_slop"));
    mUi.lpSlope = combo(QStringLiteral("lp_slop"));
    for (QComboBox* c : {mUi.unit, mUi.hpType, mUi.lpType, mUi.hpSlope, mUi.lpSlope})
        SetItemHeights(c, scale);
    mUi.hpFreq = edit(QStringLiteral("hp_freq"));
    mUi.lpFreq = edit(QStringLiteral("lp_freq"));

    for (int b = 0; b < kEqBands; ++b) {
        mUi.eqFreq[b] = edit(indexed("eq_freq_%d", b));
        mUi.eqQ[b] = edit(indexed("eq_q_%d", b));
        mUi.eqGain[b] = edit(indexed("eq_gain_%d", b));
        mUi.eqSlider[b] = slider(indexed("eq_slider_%d", b));
        mUi.ptEnable[b] = button(indexed("pt_enable_%d", b));
    }

    DspState& live = mModel.live;
    for (int n = 0; n < kOutputChannels; ++n) {
        mUi.chShow[n] = button(indexed("ch_show_%d", n));
        mUi.chEnable[n] = button(indexed("ch_enable_%d", n));
        mUi.chOutputBtn[n] = button(indexed("ch_output_btn_%d", n));
        mUi.chVolumeSlider[n] = slider(indexed("slider_ch_volume_%d", n));
        if (mUi.chVolumeSlider[n]) {
            // The output volume slider spans -600 to 0 in slider units, and one arrow step moves
            // it by 10.
            mUi.chVolumeSlider[n]->setRange(-600, 0);
            mUi.chVolumeSlider[n]->setSingleStep(10);
        }
        QWidget* volumeBg = find(indexed("ch_volume_bg_%d", n));
        mUi.chVolumeEdit[n] = edit(indexed("edit_ch_volume_%d", n));
        mUi.chMute[n] = button(indexed("ch_mute_%d", n));
        mUi.chPhase[n] = button(indexed("ch_phase_%d", n));
        mUi.chSync[n] = button(indexed("ch_synchronize_%d", n));
        for (QWidget* w :
             {static_cast<QWidget*>(mUi.chShow[n]), static_cast<QWidget*>(mUi.chEnable[n]),
              static_cast<QWidget*>(mUi.chOutputBtn[n]),
              static_cast<QWidget*>(mUi.chVolumeSlider[n]), volumeBg,
              static_cast<QWidget*>(mUi.chVolumeEdit[n]), static_cast<QWidget*>(mUi.chMute[n]),
              static_cast<QWidget*>(mUi.chPhase[n]), static_cast<QWidget*>(mUi.chSync[n])})
            SetVisible(w, true);
        // Each output starts with its synchronisation flag cleared in the live state; only a
        // read-back or the user sets it again.
        live.syncFlags[n] = 0;
        mUi.chDelaySlider[n] = slider(indexed("slider_ch_delay_%d", n));
        // Delay sliders start hidden, and each output's delay is shown in its edit.
        SetVisible(mUi.chDelaySlider[n], false);
        SetVisible(find(indexed("delay_lable_%d", n)), true);
        SetVisible(find(indexed("control_empty_%d", n)), true);
        mUi.chDelayEdit[n] = edit(indexed("edit_ch_delay_%d", n));
        SetVisible(mUi.chDelayEdit[n], true);
        for (int k = 0; k < kMaxInputChannels; ++k) {
            // Input option names count from 1 while k counts from 0: k = 0 on output 2 is
            // "option_ch_in1_2".
            QAbstractButton* option = button(QString::asprintf("option_ch_in%d_%d", k + 1, n));
            mUi.chInput[n][k] = option;
            SetVisible(option, true);
        }
        // ShowMix runs only after this output's input options are stored in mUi.chInput[n].
        ShowMix(n);
        SetVisible(find(indexed("input_123_%d", n)), false);
        SetVisible(find(indexed("input_456_%d", n)), false);
    }
    // speaker_1 to speaker_24 fill slots 0 to 23. Each starts blank and hidden, and ShowRoles
    // below decides what is shown.
    for (int k = 1; k <= 24; ++k) {
        QAbstractButton* speaker = button(indexed("speaker_%d", k));
        mUi.speakers[k - 1] = speaker;
        SetText(speaker, QString());
        SetVisible(speaker, false);
    }
    mUi.resetEq = button(QStringLiteral("btn_reset_eq"));
    mUi.bypass = button(QStringLiteral("btn_bypass"));
    mUi.argEq = button(QStringLiteral("btn_arg_eq"));
    // The button starts unselected, which is graphic EQ mode, the same as the ViewChoices default
    // of peq = false.
    WindowImplBase::SetSelected(mUi.argEq, false, false);  // graphic EQ mode
    mUi.resetOutput = button(QStringLiteral("btn_reset_output"));
    mUi.lockOutput = button(QStringLiteral("btn_lock_output"));
    mUi.linkOutput = button(QStringLiteral("btn_link_output"));
    mUi.undo = button(QStringLiteral("btn_undo"));
    mUi.redo = button(QStringLiteral("btn_redo"));
    mUi.abA = button(QStringLiteral("btn_ab_a"));
    mUi.abB = button(QStringLiteral("btn_ab_b"));
    mUi.abCopy = button(QStringLiteral("btn_ab_copy"));

    ShowMainVolume();
    // Values with units in the language in use, until the amplifier is read.
    ShowValuesWithUnits();
    // Item 5 is the starting input source shown until the amplifier reports its own.
    if (mUi.inputSource) WindowImplBase::SelectItem(mUi.inputSource, 5);
    // Output 0 is the current output at start.
    WindowImplBase::Activate(mUi.chEnable[0]);
    ShowRoles();
    // The connect button starts in the disconnected state, and the undo and redo buttons start
    // from the empty history.
    ShowConnectState(ButtonState::Disconnected);
    ShowHistoryButtons();
}

}  // namespace kavelo
