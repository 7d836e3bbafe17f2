/*
 * Builds the main window's layout and the channel-settings panel's layout as UI documents from
 * widget builders. MainLayout stacks a title bar, a tool bar and a body: the car, curve and
 * crossover cards in one row, then an empty widget that the output strips are later built into,
 * then the band editor. ChannelSettingsLayout fills a row with the outputs head and an OutputStrip
 * for each output through OutputsRow. Initial texts, selections and hidden speakers come from one
 * DspState reset to defaults. SpeakerPosition and SpeakerGeometry place the speaker buttons on the
 * car view, and ReachableByTab rewrites focus policies just before each document is written.
 */
#include "MainLayouts.h"

#include <array>
#include <cstdio>
#include <vector>

#include "SkinWidgets.h"
#include "UiXml.h"
#include "control/DspOperations.h"
#include "control/SpeakerRoles.h"

namespace kavelo::layoutgen {

namespace {

// Speaker roles run 1..24, and the car view gets one speaker button per role.
constexpr int kRoles = 24;

// The controls start out showing a fresh model, so the layout looks right before any
// device has answered.
const DspState& Defaults() {
    // Built once, on first use, and shared by every builder. All initial values in both documents
    // therefore come from the same defaults.
    static const DspState state = [] {
        DspState s;
        ResetToDefaults(s);
        return s;
    }();
    return state;
}

// Used both as the source combo's initial index and as the row of inputs[] that the strips'
// checked inputs come from, so the two agree at start-up.
constexpr int kDefaultSource = 5;  // the source the controller selects at start-up

// Always two decimals, e.g. 0.7 gives "0.70". Used for the band Q edits.
std::string Fixed2(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// A comma-separated list of count entries: `first`, then count-1 copies of `rest`. For example,
// Join(4, "0", "1") gives "0,1,1,1". A count of 1 or less gives `first` alone.
std::string Join(int count, const std::string& first, const std::string& rest) {
    std::string out = first;
    for (int i = 1; i < count; ++i) out += "," + rest;
    return out;
}

// A button whose selected look the owner sets; clicks reach the owner as "click". The
// selected look is the button's own (its colours or image), by role.
Widget SelectButton(const std::string& name, const std::string& text, const std::string& role) {
    // Every select button starts with Qt::NoFocus, which ReachableByTab later turns into TabFocus.
    // Speakers get an image. Connect and amp buttons get only a background colour. Every other
    // role gets an orange background with dark text, and "chsel" also gets a selected font.
    Widget w("SButton", name);
    w.Text(text).Role(role).Prop("cursor", Cursor("PointingHandCursor"));
    w.Prop("focusPolicy", Enum("Qt::NoFocus"));
    if (role == "speaker") {
        w.Dyn("selectedimage", "image/speaker_on.svg");
    } else if (role == "connect" || role == "amp") {
        w.Dyn("selectedbkcolor", "#FF1F5130");  // text colour comes from the owner
    } else {
        w.Dyn("selectedbkcolor", "#FFFF7A1A").Dyn("selectedtextcolor", "#FF101214");
        w.Dyn("selectedhottextcolor", "#FF000000");
        if (role == "chsel") w.Dyn("selectedfont", "1");
    }
    return w;
}

Node Separator(const std::string& name) {
    // A vertical line frame with role "separator", used between groups of bar items.
    Widget w("QFrame", name);
    w.Role("separator").Prop("frameShape", Enum("QFrame::VLine"));
    return w.node;
}

// ---- title bar and tool bar --------------------------------------------------------------

// A bar across the window: a frame of fixed height holding one row of items.
Node Bar(const std::string& name, const std::string& role, const std::string& rowName,
         Margins margins, int spacing, const std::vector<Node>& items) {
    // The bar's height is fixed, while its width follows the window. Items go into one horizontal
    // row in the given order.
    Widget bar = Frame(name, role);
    bar.Policy("Preferred", "Fixed");
    Node row = BoxLayout("QHBoxLayout", rowName, margins, spacing);
    for (const Node& item : items) AddItem(row, item);
    bar.Layout(row);
    return bar.node;
}

Node TitleBar() {
    // Items appear left to right in this order. The expanding spacer pushes the menu and window
    // buttons to the right end. The debug button and restorebtn start hidden; restorebtn sits
    // beside maxbtn.
    return Bar(
        "title_bar", "titlebar", "title_row", {14, 3, 4, 3}, 6,
        {
            Label("brand", "KAVELO", "brand").FontScale(1.45).node,
            Label("model_title", "TRQ5.40AMP", "caption").node,
            Separator("title_separator_undo"),
            Button("btn_undo", "↶", "menu").Tip("${ui_undo_tip}").node,
            Button("btn_redo", "↷", "menu").Tip("${ui_redo_tip}").node,
            Separator("title_separator_ab"),
            SelectButton("btn_ab_a", "A", "toggle").MinSize(30, 0).Tip("${ui_ab_tip}").node,
            SelectButton("btn_ab_b", "B", "toggle").MinSize(30, 0).Tip("${ui_ab_tip}").node,
            Button("btn_ab_copy", "${ui_ab_copy_to_b}", "menu").Tip("${ui_ab_copy_tip}").node,
            Spacer("title_spacer", true),
            Button("btn_irc", "${ui_auto_eq}", "menu").Tip("${ui_irc_tip}").node,
            Button("btn_scene", "${ui_scene}", "menu").Tip("${ui_scene_tip}").node,
            Button("btn_advance", "${ui_advance}", "menu").Tip("${ui_advance_tip}").node,
            Button("btn_option", "${ui_option}", "menu").Tip("${ui_option_tip}").node,
            Button("btn_debug", "${ui_debug}", "menu").Tip("${ui_debug_tip}").Hidden().node,
            Separator("title_separator"),
            Button("minbtn", "—", "window").Tip("${ui_minimize_tip}").node,
            Button("maxbtn", "☐", "window").Tip("${ui_maximize_tip}").node,
            Button("restorebtn", "❐", "window").Tip("${ui_restore_tip}").Hidden().node,
            Button("closebtn", "✕", "close").Tip("${ui_close_tip}").node,
        });
}

Node ToolBar() {
    // Items are added in source order 0..kInputSources-1, and "itemnames" lists their item names
    // comma-separated in the same order, so combo index i maps to name i.
    Widget source = Combo("btn_input_source", "source");
    std::string names;
    for (int i = 0; i < kInputSources; ++i) {
        source.Item(InputSource(i)->text);
        names += (names.empty() ? "" : ",") + std::string(InputSource(i)->itemName);
    }
    source.Dyn("itemnames", names).Prop("currentIndex", Number(kDefaultSource));
    source.Policy("Preferred", "Fixed").Tip("${ui_source_tip}");
    // The master slider runs 0..40 and starts at 30, the same value the volume edit beside it
    // shows.
    Widget volume = Slider("slider_main_volume", true, 0, 40, 30, 1);
    volume.Role("master").MinSize(150, 0);
    // The connect button starts with the disconnected text, and the amp power button starts
    // selected.
    return Bar("tool_bar", "toolbar", "tool_row", {10, 4, 10, 4}, 8,
               {
                   SelectButton("btnConnect", "${btn_disconnected}", "connect")
                       .Tip("${ui_connect_tip}")
                       .node,
                   SelectButton("btn_amp_onoff", "${amp_on}", "amp")
                       .Dyn("selected", "true")
                       .Tip("${ui_amp_power_tip}")
                       .node,
                   Separator("tool_separator_1"),
                   Label("source_caption", "${ui_source}", "caption").node,
                   source.node,
                   Separator("tool_separator_2"),
                   Label("volume_caption", "${ui_main_volume}", "caption").node,
                   Option("main_mute", "${ui_mute}", "mastermute").Tip("${ui_main_mute_tip}").node,
                   volume.node,
                   Edit("edit_main_volume", "30", "master").node,
                   Spacer("tool_spacer", true),
                   Label("model_caption", "${ui_tagline}", "caption").node,
               });
}

// ---- car diagram --------------------------------------------------------------------------

Node CarPanel() {
    // The card's width is fixed. The car view is pinned to kCarViewWidth × kCarViewHeight by equal
    // minimum and maximum sizes, because the speaker buttons inside it are placed by absolute
    // geometry.
    Widget card = Frame("car_panel", "card");
    card.Policy("Fixed", "Preferred");
    Node box = BoxLayout("QVBoxLayout", "car_box", {4, 4, 4, 4}, 0);
    Widget car = Frame("car_view", "car");
    car.MinSize(kCarViewWidth, kCarViewHeight).MaxSize(kCarViewWidth, kCarViewHeight);
    // Each button carries its role as its user value, and its square geometry comes from
    // SpeakerGeometry. Roles the default model does not use start hidden.
    for (int role = 1; role <= kRoles; ++role) {
        const SpeakerRect r = SpeakerGeometry(role);
        Widget spk = SelectButton(Indexed("speaker_", role), "", "speaker");
        spk.User(role).Geometry(r.x, r.y, r.d, r.d).Tip(SpeakerRole(role).longText);
        if (!IsRoleUsed(Defaults(), role)) spk.Hidden();
        car.Child(spk.node);
    }
    // The spacers above and below the car view let the extra height of the card go around it.
    AddItem(box, Spacer("car_spacer_top", false, 0, 0));
    AddItem(box, car.node);
    AddItem(box, Spacer("car_spacer", false, 0, 0));
    card.Layout(box);
    return card.node;
}

// ---- curve and crossover -----------------------------------------------------------------

Node CurvePanel() {
    Widget card = Frame("curve_panel", "card");
    // The stretch factor 1 lets the curve card take the width that the fixed car and crossover
    // cards leave.
    card.Policy("Expanding", "Preferred", 1);
    Node box = BoxLayout("QVBoxLayout", "curve_box", {2, 2, 2, 2}, 0);
    Widget curve("Curve", "equalizer");
    curve.Role("curve").Policy("Expanding", "Expanding").MinSize(320, 150);
    // One colour per output, in output order; the strips' accents follow the same order.
    curve.Dyn("curvecolor",
              "#FFFF7A1A #FF3FB0D6 #FF9BE15D #FFE05CC8 #FFFFD23F #FF6F8CFF #FFFF5C50 #FFB38CFF");
    AddItem(box, curve.node);
    card.Layout(box);
    return card.node;
}

Widget TypeCombo(const std::string& name, int current, const std::string& tip) {
    // Index = filter family; item 0 only keeps the indexes aligned and is never offered.
    Widget w = Combo(name, "small");
    w.Item("—").Item("${ui_butterworth}").Item("${ui_linkwitz}").Item("${ui_bessel}");
    w.Dyn("hiddenitems", "0").Prop("currentIndex", Number(current)).FontScale(0.85);
    w.Policy("Ignored", "Fixed").Tip(tip);
    return w;
}

Widget SlopeCombo(const std::string& name, int current, const std::string& tip) {
    // Index 0 is "off", and index n reads n × 6 dB, so index 4 shows "24 dB". The slope value is
    // used directly as the current index.
    Widget w = Combo(name, "small");
    w.Item("${off}");
    for (int n = 1; n <= 8; ++n) w.Item(std::to_string(n * 6) + " dB");
    w.Prop("currentIndex", Number(current)).FontScale(0.85).Policy("Ignored", "Fixed").Tip(tip);
    return w;
}

Node CrossoverPanel() {
    Widget card = Frame("crossover_panel", "card");
    // The width is held at 206 by equal minimum and maximum. The maximum height 16777215 is Qt's
    // largest widget size, so the height stays free.
    card.Policy("Fixed", "Preferred").MinSize(206, 0).MaxSize(206, 16777215);
    Node grid = GridLayout("crossover_grid", {8, 6, 8, 8}, 6, 5);
    AddGridItem(grid, Label("crossover_title", "${ui_crossover}", "cardtitle").node, 0, 0, 1, 2);
    AddGridItem(grid, Label("hp_caption", "${ui_high_pass}", "caption").node, 1, 0);
    // The crossover card starts with output 0's default crossover. The grid arguments are row,
    // column, then optional row and column span.
    const Crossover& xo = Defaults().channels[0].crossover;
    AddGridItem(
        grid, Edit("hp_freq", std::to_string(xo.hp.fs) + "Hz", "value").FontScale(0.92).node, 1, 1);
    AddGridItem(grid, TypeCombo("hp_type", xo.hp.type, "${ui_hp_type_tip}").node, 2, 0);
    AddGridItem(grid, SlopeCombo("hp_slop", xo.hp.slope, "${ui_hp_slope_tip}").node, 2, 1);
    AddGridItem(grid, Label("lp_caption", "${ui_low_pass}", "caption").node, 3, 0);
    AddGridItem(
        grid, Edit("lp_freq", std::to_string(xo.lp.fs) + "Hz", "value").FontScale(0.92).node, 3, 1);
    AddGridItem(grid, TypeCombo("lp_type", xo.lp.type, "${ui_lp_type_tip}").node, 4, 0);
    AddGridItem(grid, SlopeCombo("lp_slop", xo.lp.slope, "${ui_lp_slope_tip}").node, 4, 1);
    // The equalizer's group follows the crossover's at a fixed gap; the room the
    // graph beside them leaves (more at a larger scale) goes below both.
    AddGridItem(grid, Spacer("crossover_spacer", false, 0, 2, "Fixed"), 5, 0, 1, 2);
    // The equalizer group fills rows 6 to 9 below the crossover. The title and the reset button
    // span both columns.
    AddGridItem(grid, Label("eq_title", "${ui_equalizer}", "cardtitle").node, 6, 0, 1, 2);
    AddGridItem(grid,
                SelectButton("btn_arg_eq", "${geq_mode}", "action").Tip("${ui_eq_mode_tip}").node,
                7, 0);
    AddGridItem(grid, Button("btn_bypass", "${bypass_eq}", "action").Tip("${bypass_eq_tip}").node,
                7, 1);
    AddGridItem(grid,
                Button("btn_reset_eq", "${ui_reset_eq}", "action").Tip("${ui_reset_eq_tip}").node,
                8, 0, 1, 2);
    AddGridItem(grid, Spacer("equalizer_spacer", false, 0, 2), 9, 0, 1, 2);
    // The filter names ("Butterworth") are longer than the slopes and corners beside them.
    grid.Attr("columnstretch", "4,3");
    card.Layout(grid);
    return card.node;
}

// ---- band editors -------------------------------------------------------------------------

Node BandPanel() {
    // This card grows vertically, taking the height the layout gives it.
    Widget card = Frame("band_panel", "card");
    card.Policy("Preferred", "Expanding", 0, 1);
    Node grid = GridLayout("band_grid", {6, 6, 6, 6}, 2, 3);
    const char* const rowCaptions[] = {"${ui_gain}", "", "${ui_eq_band}", "${ui_freq}", "Q"};
    // Captions sit in column 0 of rows 0, 2, 3 and 4. Row 1 holds the sliders and has no caption.
    for (int row = 0; row < 5; ++row) {
        if (row == 1) continue;
        AddGridItem(
            grid,
            Label(Indexed("band_caption_", row), rowCaptions[row], "caption").FontScale(0.78).node,
            row, 0);
    }
    // The band frequencies and Q start at output 0's default bands. Band b fills column b + 1, and
    // every control in the column carries b as its user value.
    const EqBand* bands = Bands(Defaults(), 0);
    for (int b = 0; b < kEqBands; ++b) {
        const int col = b + 1;
        AddGridItem(grid, Edit(Indexed("eq_gain_", b), "0.0", "band").User(b).FontScale(0.78).node,
                    0, col);
        // Only the slider row is allowed to grow, with a minimum height of 56.
        Widget slider = Slider(Indexed("eq_slider_", b), false, -180, 120, 0, 10);
        slider.User(b).Role("band").Policy("Preferred", "Expanding").MinSize(0, 56);
        AddGridItem(grid, slider.node, 1, col);
        AddGridItem(grid,
                    SelectButton(Indexed("pt_enable_", b), std::to_string(b + 1), "bandbtn")
                        .User(b)
                        .Tip("${ui_band_tip}")
                        .FontScale(0.78)
                        .node,
                    2, col);
        AddGridItem(grid,
                    Edit(Indexed("eq_freq_", b), std::to_string(bands[b].freq), "band")
                        .User(b)
                        .FontScale(0.78)
                        .node,
                    3, col);
        AddGridItem(grid,
                    Edit(Indexed("eq_q_", b), Fixed2(bands[b].eqFactor), "band")
                        .User(b)
                        .FontScale(0.78)
                        .node,
                    4, col);
    }
    // Column 0 (captions) keeps its width, and every band column shares the rest equally. For
    // example, three bands give "0,1,1,1". Only row 1, the sliders, takes extra height.
    grid.Attr("columnstretch", Join(kEqBands + 1, "0", "1"));
    grid.Attr("rowstretch", "0,1,0,0,0");
    card.Layout(grid);
    return card.node;
}

// ---- output strips ------------------------------------------------------------------------

// A strip's value edit: its width is the given share of the row.
Node ValueEdit(const std::string& name, const std::string& text, int channel, int stretch) {
    // The ignored horizontal policy makes the width come only from the stretch share, not from the
    // text's length. Each edit carries its output as user value.
    return Edit(name, text, "value")
        .User(channel)
        .FontScale(0.82)
        .Policy("Ignored", "Fixed", stretch)
        .node;
}

// Strip n is for output n (0-based) and is labelled CH n+1. Every control in it carries n as user
// value.
Node OutputStrip(int n) {
    Widget strip = Frame(Indexed("ch_strip_", n), "strip");
    strip.User(n).Policy("Preferred", "Preferred", 1);
    Node box = BoxLayout("QVBoxLayout", Indexed("ch_strip_box_", n), {4, 3, 4, 3}, 2);

    Node head = BoxLayout("QHBoxLayout", Indexed("ch_head_", n), {0, 0, 0, 0}, 3);
    Widget select = SelectButton(Indexed("ch_enable_", n), "CH" + std::to_string(n + 1), "chsel");
    // Only the default current channel starts selected.
    if (n == Defaults().currChannel) select.Dyn("selected", "true");
    AddItem(head, select.User(n).Policy("Expanding", "Fixed").Tip("${ui_ch_select_tip}").node);
    AddItem(head, Option(Indexed("ch_show_", n), "≈", "show").User(n).Tip("${ui_show_curve}").node);
    AddItem(box, head);

    // The role button starts with the long text of output n's default speaker role.
    AddItem(box, Button(Indexed("ch_output_btn_", n), SpeakerRole(Defaults().outputs[n]).longText,
                        "rolebtn")
                     .User(n)
                     .Tip("${ui_role_tip}")
                     .Dyn("elide", "true")
                     .FontScale(0.82)
                     .Policy("Ignored", "Fixed")
                     .node);

    Node flags = BoxLayout("QHBoxLayout", Indexed("ch_flags_", n), {0, 0, 0, 0}, 3);
    // Each row gives the name prefix, text, role and tip of one option. Indexed appends the output
    // number to the prefix.
    const char* const flagOptions[][4] = {
        {"ch_mute_", "${ui_mute}", "mute", "${ui_ch_mute_tip}"},
        {"ch_phase_", "${positive_phase}", "toggle", "${ui_phase_tip}"},
        {"ch_synchronize_", "${ui_sync}", "toggle", "${ui_sync_tip}"}};
    for (const auto& [prefix, text, role, tip] : flagOptions) {
        AddItem(flags, Option(Indexed(prefix, n), text, role)
                           .User(n)
                           .Tip(tip)
                           .FontScale(0.78)
                           .Policy("Ignored", "Fixed")
                           .node);
    }
    AddItem(box, flags);

    Widget volumeBg = Frame(Indexed("ch_volume_bg_", n), "volbg");
    volumeBg.User(n);
    Node vol = BoxLayout("QHBoxLayout", Indexed("ch_volume_row_", n), {0, 0, 0, 0}, 3);
    // The volume slider runs -600..0 and starts at 0, matching the "0dB" edit. The slider and the
    // edit split the row 3:2.
    Widget volSlider = Slider(Indexed("slider_ch_volume_", n), true, -600, 0, 0, 10);
    volSlider.User(n).Prop("singleStep", Number(10)).Policy("Expanding", "Fixed", 3);
    AddItem(vol, volSlider.node);
    AddItem(vol, ValueEdit(Indexed("edit_ch_volume_", n), "0dB", n, 2));
    SetStretch(vol, "3,2");
    volumeBg.Layout(vol);
    AddItem(box, volumeBg.node);

    // The delay slider floats in beside the delay edit while the edit has the focus; the
    // placeholder with the caption holds its place the rest of the time.
    Node delay = BoxLayout("QHBoxLayout", Indexed("ch_delay_row_", n), {0, 0, 0, 0}, 3);
    Widget placeholder = Frame(Indexed("control_empty_", n), "placeholder");
    placeholder.User(n).Policy("Ignored", "Preferred", 1);
    Node holder = BoxLayout("QHBoxLayout", Indexed("control_empty_box_", n), {0, 0, 0, 0}, 0);
    AddItem(
        holder,
        Label(Indexed("delay_lable_", n), "${ui_delay}", "caption").User(n).FontScale(0.78).node);
    placeholder.Layout(holder);
    AddItem(delay, placeholder.node);
    // The delay slider starts hidden, so the placeholder alone shows beside the edit.
    AddItem(delay, Slider(Indexed("slider_ch_delay_", n), true, 0, 15000, 0, 21)
                       .User(n)
                       .Role("delay")
                       .Policy("Ignored", "Fixed", 1)
                       .Hidden()
                       .node);
    AddItem(delay, ValueEdit(Indexed("edit_ch_delay_", n), "0.000 ms", n, 1));
    // Placeholder and slider take the same share of the row, so the edit never moves;
    // the edit's larger share holds the longest delay ("15.000 ms", "519.00 cm").
    SetStretch(delay, "2,2,3");
    AddItem(box, delay);

    Node inputs = BoxLayout("QHBoxLayout", Indexed("ch_inputs_", n), {0, 0, 0, 0}, 2);
    AddItem(inputs,
            Label(Indexed("inputs_caption_", n), "${ui_inputs}", "caption").FontScale(0.72).node);
    // Inputs are numbered k = 1..kMaxInputChannels and named option_ch_in{k}_{n}. Input k starts
    // checked when bit k-1 of the default source's mask for output n is set; for example, mask
    // 0b0101 checks inputs 1 and 3.
    for (int k = 1; k <= kMaxInputChannels; ++k) {
        Widget in = Option("option_ch_in" + std::to_string(k) + "_" + std::to_string(n),
                           std::to_string(k), "input");
        in.User(n).FontScale(0.72).Policy("Ignored", "Fixed").Tip("${ui_input_tip}");
        if (Defaults().inputs[kDefaultSource][n] & (1 << (k - 1))) in.Prop("checked", Bool(true));
        AddItem(inputs, in.node);
    }
    AddItem(box, inputs);

    strip.Layout(box);
    return strip.node;
}

Node OutputsHead() {
    // The head column is 96 wide and free in height. The spacer pushes the unit combo to the
    // bottom.
    Widget head = Frame("outputs_head", "stripsHead");
    head.Policy("Fixed", "Preferred").MinSize(96, 0).MaxSize(96, 16777215);
    Node box = BoxLayout("QVBoxLayout", "outputs_head_box", {2, 3, 2, 3}, 3);
    AddItem(box, Label("outputs_title", "${ui_outputs}", "cardtitle").node);
    AddItem(box, SelectButton("btn_link_output", "${ui_link}", "action")
                     .FontScale(0.85)
                     .Tip("${ui_link_tip}")
                     .node);
    AddItem(box, SelectButton("btn_lock_output", "${ui_lock}", "action")
                     .FontScale(0.85)
                     .Tip("${ui_lock_tip}")
                     .node);
    AddItem(box, Button("btn_reset_output", "${ui_reset_output}", "action")
                     .FontScale(0.85)
                     .Tip("${ui_reset_output_tip}")
                     .node);
    AddItem(box, Spacer("outputs_head_spacer", false));
    Widget unit = Combo("comb_ch_unit", "small");
    // The unit items, in this order, are ms, cm and in.
    unit.Item("${ui_unit_ms}").Item("${ui_unit_cm}").Item("${ui_unit_in}");
    unit.FontScale(0.85).Policy("Ignored", "Fixed");
    unit.Tip("${ui_delay_unit}");
    AddItem(box, unit.node);
    head.Layout(box);
    return head.node;
}

// Declared in both documents: SButton builds on QPushButton and Curve on QWidget.
const std::vector<CustomClass> kCustoms = {{"SButton", "QPushButton"}, {"Curve", "QWidget"}};

}  // namespace

// Positions are in drawing coordinates: centre cx, cy and diameter d. Entry 0 of kLeft is unused,
// so a role indexes the array directly. Roles 7..12 mirror 1..6, and roles 16..18 mirror 13..15.
// Centre and subwoofer roles are listed as they are, and any other role gives all zeros.
SpeakerSpot SpeakerPosition(int role) {
    // Left side of the car is the left of the drawing; right-hand roles mirror the left.
    static const SpeakerSpot kLeft[] = {
        {0, 0, 0},     {50, 60, 14},  // 1 front left tweeter: dash corner
        {40, 86, 18},                 // 2 front left midrange: upper door
        {40, 110, 22},                // 3 front left woofer: lower door
        {42, 72, 16},                 // 4 front left mid/tweeter: mirror triangle
        {40, 98, 20},                 // 5 front left mid/woofer: door
        {40, 96, 22},                 // 6 front left full range: door
    };
    static const SpeakerSpot kRearLeft[] = {
        {48, 160, 14},  // 13 rear left tweeter: parcel shelf
        {40, 136, 22},  // 14 rear left woofer: rear door
        {40, 142, 22},  // 15 rear left full range: rear door
    };
    static const SpeakerSpot kCentre[] = {
        {90, 50, 14},  // 19 centre tweeter: dash
        {90, 68, 18},  // 20 centre woofer: dash
        {90, 58, 20},  // 21 centre full range: dash
    };
    static const SpeakerSpot kSub[] = {
        {68, 192, 24},   // 22 left subwoofer: boot
        {112, 192, 24},  // 23 right subwoofer: boot
        {90, 190, 28},   // 24 subwoofer: boot
    };
    // Mirrors across the drawing's vertical axis: cx becomes kCarDrawingWidth - cx, while cy and d
    // stay the same.
    auto mirror = [](SpeakerSpot s) { return SpeakerSpot{kCarDrawingWidth - s.cx, s.cy, s.d}; };
    if (role >= 1 && role <= 6) return kLeft[role];
    if (role >= 7 && role <= 12) return mirror(kLeft[role - 6]);
    if (role >= 13 && role <= 15) return kRearLeft[role - 13];
    if (role >= 16 && role <= 18) return mirror(kRearLeft[role - 16]);
    if (role >= 19 && role <= 21) return kCentre[role - 19];
    if (role >= 22 && role <= 24) return kSub[role - 22];
    return {0, 0, 0};
}

SpeakerRect SpeakerGeometry(int role) {
    // Right-hand groups and role 23 take their partner's view rectangle and reflect it: x becomes
    // kCarViewWidth - x - d. The pair then matches to the pixel despite the integer scaling below.
    // Role 23 is handled this way even though SpeakerPosition lists it.
    const int group = RolePositionGroup(role);
    // Right-hand speakers are the exact mirror images of their left partners.
    if (group == 1 || group == 3 || role == 23) {
        const SpeakerRect left = SpeakerGeometry(MirrorRole(role));
        return {kCarViewWidth - left.x - left.d, left.y, left.d};
    }
    const SpeakerSpot s = SpeakerPosition(role);
    // Drawing units scale to view pixels by integer division, which rounds down. For example, with
    // a view twice as wide as the drawing, d 14 becomes 28.
    const int d = s.d * kCarViewWidth / kCarDrawingWidth;
    const int cx = s.cx * kCarViewWidth / kCarDrawingWidth;
    const int cy = s.cy * kCarViewHeight / kCarDrawingHeight;
    // Centre speakers sit exactly on the car's axis.
    const int x = s.cx == kCarDrawingWidth / 2 ? (kCarViewWidth - d) / 2 : cx - d / 2;
    return {x, cy - d / 2, d};
}

namespace {

// The main window is worked by keyboard too: its buttons, options and selectors
// take the focus by Tab (not by a click, so a click leaves the edit being typed in
// alone until it commits), apart from the title bar's window buttons.
std::string AttrOf(const Node& node, const std::string& key) {
    // Returns the first attribute with this key, or an empty string when the node has none.
    for (const auto& [k, v] : node.attrs)
        if (k == key) return v;
    return {};
}

Node& ReachableByTab(Node& node) {
    // The tree is walked recursively. A property changes only on a widget node of class
    // QPushButton, SButton or QComboBox whose focusPolicy is explicitly Qt::NoFocus; widgets
    // without that property keep their own policy. The node is returned, so the call fits inside
    // Document(...).
    const std::string cls = AttrOf(node, "class");
    const std::string name = AttrOf(node, "name");
    const bool windowButton =
        name == "minbtn" || name == "maxbtn" || name == "restorebtn" || name == "closebtn";
    if (node.tag == "widget" && !windowButton &&
        (cls == "QPushButton" || cls == "SButton" || cls == "QComboBox")) {
        for (Node& p : node.kids)
            if (p.tag == "property" && AttrOf(p, "name") == "focusPolicy" && !p.kids.empty() &&
                p.kids[0].text == "Qt::NoFocus")
                p.kids[0].text = "Qt::TabFocus";
    }
    for (Node& kid : node.kids) ReachableByTab(kid);
    return node;
}

}  // namespace

std::string MainLayout() {
    // The main frame starts at 1230 × 650. The title bar and tool bar keep their height, and the
    // body takes the rest.
    Widget main = Frame("main", "mainframe");
    main.Geometry(0, 0, 1230, 650);
    Node root = BoxLayout("QVBoxLayout", "main_layout", {0, 0, 0, 0}, 0);
    AddItem(root, TitleBar());
    AddItem(root, ToolBar());

    Widget body = Frame("main_body", "body");
    Node bodyBox = BoxLayout("QVBoxLayout", "body_layout", {8, 6, 8, 8}, 6);
    Node top = BoxLayout("QHBoxLayout", "top_row", {0, 0, 0, 0}, 6);
    AddItem(top, CarPanel());
    AddItem(top, CurvePanel());
    AddItem(top, CrossoverPanel());
    // Only the curve card takes extra width in the top row.
    SetStretch(top, "0,1,0");
    AddItem(bodyBox, top);
    // The output strips come from their own layout file, built in here at start-up.
    Widget settings("QWidget", "channel_settings");
    settings.Policy("Preferred", "Fixed");
    AddItem(bodyBox, settings.node);
    AddItem(bodyBox, BandPanel());
    // The top row and the band panel share the spare height 3:2. The output strips' container
    // keeps its fixed height.
    SetStretch(bodyBox, "3,0,2");
    body.Layout(bodyBox);
    AddItem(root, body.node);
    SetStretch(root, "0,0,1");
    main.Layout(root);
    return Document("main", ReachableByTab(main.node), kCustoms);
}

std::string ChannelSettingsLayout() {
    // The panel starts at 1214 × 176. OutputsRow puts the outputs head and the strips built by
    // OutputStrip into one row.
    Widget panel = Frame("channel_settings_panel", "card");
    panel.Geometry(0, 0, 1214, 176);
    panel.Layout(OutputsRow("channel_settings_row", {4, 4, 4, 4}, 4, OutputsHead(), OutputStrip));
    return Document("channel_settings", ReachableByTab(panel.node), kCustoms);
}

}  // namespace kavelo::layoutgen
