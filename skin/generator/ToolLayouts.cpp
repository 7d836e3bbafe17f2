/*
 * Builds the layout documents, returned as strings, for four frameless pop-up tool windows: the
 * input mixer, DSP memory read and write, the auto EQ fit and automatic calibration. Each public
 * builder calls PopupDocument with a design size and title, and passes a lambda that appends its
 * own content below the title bar. The private helpers assemble Nodes from Widget builders and box
 * or grid layouts, and give every widget an object name built from fixed prefixes plus indices. In
 * the mixer, every header and column stacks the same title height, cell heights and gap heights,
 * so the rows line up across the whole grid.
 */
#include "ToolLayouts.h"

#include <functional>
#include <vector>

#include "SkinWidgets.h"
#include "UiXml.h"
#include "control/AutoCalibration.h"
#include "control/DspOperations.h"
#include "control/MixerGrid.h"
#include "control/SpeakerRoles.h"

namespace kavelo::layoutgen {

namespace {

// A build-time check ties the two heights stacked per row in RowHeaders and Column to the per-row
// constant, so changing one of them without the others fails to compile.
static_assert(kMixerCellHeight + kMixerGapHeight == kMixerRowPixels,
              "a hidden row must take exactly its share of the window's height");

// Output comes first, then input: CellName("box_", 2, 5) gives "box_2_5".
std::string CellName(const char* prefix, int output, int input) {
    return prefix + std::to_string(output) + "_" + std::to_string(input);
}

// A pop-up's own title bar: it is dragged to move the frameless window.
Node PopupTitleBar(const std::string& titleName, const std::string& title,
                   const std::string& closeTip = {}) {
    // The bar is fixed vertically; inside the row, the horizontal spacer pushes the close button
    // to the right edge, after the scaled title label.
    Widget bar = Frame("title_bar", "titlebar");
    bar.Policy("Preferred", "Fixed");
    Node row = BoxLayout("QHBoxLayout", "title_row", {16, 6, 8, 6}, 6);
    AddItem(row, Label(titleName, title, "title").FontScale(1.15).node);
    AddItem(row, Spacer("title_spacer", true));
    Widget close = Button("closebtn", "✕", "close");
    // An empty closeTip falls back to the generic placeholder; AutoEqLayout is the only caller
    // here that passes its own tip.
    close.Tip(closeTip.empty() ? std::string("${ui_close_window_tip}") : closeTip);
    AddItem(row, close.node);
    bar.Layout(row);
    return bar.node;
}

// A pop-up's layout file: its frame at the design size holding one column that starts
// with the title bar; `fill` adds the rest of the column.
std::string PopupDocument(const std::string& name, int width, int height,
                          const std::string& titleName, const std::string& title,
                          const std::function<void(Node& column)>& fill,
                          const std::vector<CustomClass>& customs = {},
                          const std::string& closeTip = {}) {
    // The root frame is placed at 0,0 with the design size, and the column has zero margins and
    // spacing, so the title bar spans the full width.
    Widget root = Frame(name, "popup");
    root.Geometry(0, 0, width, height);
    Node layout = BoxLayout("QVBoxLayout", "root_layout", {0, 0, 0, 0}, 0);
    AddItem(layout, PopupTitleBar(titleName, title, closeTip));
    // `fill` runs only after the title bar is added, so the bar is always the column's first item.
    fill(layout);
    root.Layout(layout);
    // Custom classes pass straight through to Document; AutoCalLayout is the only builder here
    // that supplies one.
    return Document(name, root.node, customs);
}

// Setting equal minimum and maximum heights pins the height, while 16777215 (Qt's largest widget
// size) leaves the width free. The widget is taken by value, changed and returned, so calls can be
// nested in an expression.
Widget FixedHeight(Widget w, int height, int minWidth = 0) {
    w.MinSize(minWidth, height).MaxSize(16777215, height);
    return w;
}

// ---- input mixer --------------------------------------------------------------------------

constexpr int kColumnTitleHeight = 28;

// Cross-source mixing is not offered: its controls exist so that the window finds them,
// and stay hidden.
Node CrossSourceBox(int input) {
    // The box is pinned to the mixer's cell height so it stays level with that row's cells, even
    // with all of its contents hidden.
    Widget box = FixedHeight(Frame(Indexed("left_box_", input), "mixheader"), kMixerCellHeight);
    Node col = BoxLayout("QVBoxLayout", Indexed("left_box_layout_", input), {0, 0, 0, 0}, 2);
    Widget combo = Combo(Indexed("cmb_csm_vice_source_", input), "small").Tip("${mixer_cross_tip}");
    std::string tags;
    // Every channel of every source gets its own item, labelled with the source's text. The tags
    // are built in step, so item k pairs with tag k. Two sources with 2 and 1 channels give three
    // items and three comma-ended tags, before the final entry is added.
    for (int s = 0; s < kInputSources; ++s) {
        for (int c = 0; c < InputChannelCount(s); ++c) {
            combo.Item(std::string(InputSource(s)->text));
            tags += CrossSourceTagOf(s, c) + ",";
        }
    }
    // No cross source: the last item, also taken when a stored tag matches none.
    combo.Item("${mixer_cross_none}");
    // The last tag uses kInputSources, one past the real sources, with channel 0, and has no
    // trailing comma. This keeps the tag count equal to the item count.
    tags += CrossSourceTagOf(kInputSources, 0);
    // The tag list travels in the "itemnames" dynamic property, and the whole combo starts hidden.
    combo.Dyn("itemnames", tags).Hidden();
    AddItem(col, combo.node);
    AddItem(col, Frame(Indexed("line_0_", input), "mixline").Hidden().node);
    AddItem(col, Frame(Indexed("line_1_", input), "mixline").Hidden().node);
    AddItem(col, Label(Indexed("arrow_up_", input), "↑", "caption").Hidden().node);
    AddItem(col, Edit(Indexed("csm_vice_gain_edit_", input), "0dB", "mixvalue").Hidden().node);
    box.Layout(col);
    return box.node;
}

// Two stacked columns run beside the output columns: the left one holds the cross-source boxes and
// the second holds the row titles. Each starts with a fixed corner as tall as a column title, then
// alternates cell-height boxes and gap frames, so every header sits level with its row of cells.
Node RowHeaders() {
    Widget headers("QWidget", "row_headers");
    headers.Policy("Fixed", "Preferred");
    Node row = BoxLayout("QHBoxLayout", "row_headers_layout", {0, 0, 0, 0}, 0);
    Node left = BoxLayout("QVBoxLayout", "left_column", {0, 0, 0, 0}, 0);
    Node second = BoxLayout("QVBoxLayout", "second_column", {0, 0, 0, 0}, 0);
    AddItem(left, Spacer("left_corner", false, 0, kColumnTitleHeight, "Fixed"));
    AddItem(
        second,
        FixedHeight(Label("inputs_corner", "${ui_inputs}", "caption"), kColumnTitleHeight).node);
    for (int i = 0; i < kMixerRows; ++i) {
        AddItem(left, CrossSourceBox(i));
        Widget title =
            FixedHeight(Frame(Indexed("second_", i), "mixheader"), kMixerCellHeight, 110);
        Node titleBox = BoxLayout("QVBoxLayout", Indexed("second_layout_", i), {4, 0, 6, 0}, 0);
        // The row title label starts with empty text.
        AddItem(titleBox, Label(Indexed("title_label_", i), "", "mixrow").node);
        title.Layout(titleBox);
        AddItem(second, title.node);
        // Gaps go only between rows, so kMixerRows rows get kMixerRows - 1 gaps, matching the gaps
        // that Column inserts.
        if (i + 1 < kMixerRows) {
            AddItem(left,
                    FixedHeight(Frame(Indexed("left_grap_", i), "mixgap"), kMixerGapHeight).node);
            AddItem(second,
                    FixedHeight(Frame(Indexed("second_grap_", i), "mixgap"), kMixerGapHeight).node);
        }
    }
    // The trailing spacers absorb any spare height, keeping the headers at the top, level with the
    // cells.
    AddItem(left, Spacer("left_bottom", false));
    AddItem(second, Spacer("second_bottom", false));
    AddItem(row, left);
    AddItem(row, second);
    headers.Layout(row);
    return headers.node;
}

// Each cell stacks a row of flags (enable and phase), a slider and a value edit inside a frame
// pinned to the mixer cell height. The cells' controls use the Ignored horizontal policy, so they
// narrow to the column's width whatever their text needs.
Node Cell(int output, int input) {
    Widget cell = FixedHeight(Frame(CellName("box_", output, input), "mixcell"), kMixerCellHeight);
    Node box = BoxLayout("QVBoxLayout", CellName("box_layout_", output, input), {4, 3, 4, 3}, 2);
    Node flags = BoxLayout("QHBoxLayout", CellName("box_flags_", output, input), {0, 0, 0, 0}, 3);
    AddItem(flags, Option(CellName("box_enable_", output, input), "${mixer_on}", "input")
                       .Tip("${mixer_enable_tip}")
                       .FontScale(0.8)
                       .Policy("Ignored", "Fixed")
                       .node);
    // The amplifier takes no phase per input: the box shows the stored value only.
    AddItem(flags, Option(CellName("box_phase_", output, input), "${reverse phase}", "input")
                       .FontScale(0.8)
                       .Policy("Ignored", "Fixed")
                       .Prop("enabled", Bool(false))
                       .Tip("${mixer_phase_tip}")
                       .node);
    // The flags row goes above the slider, and the edit goes last, under it.
    AddItem(box, flags);
    // The slider never takes the focus: the cell's edit holds it while the slider moves.
    AddItem(box, Slider(CellName("box_volume_", output, input), true, kMixerLevelMin,
                        kMixerLevelMax, 0, 10, "Qt::NoFocus")
                     .Policy("Ignored", "Fixed")
                     .node);
    AddItem(box, Edit(CellName("box_edit_", output, input), "0", "mixvalue")
                     .FontScale(0.85)
                     .Policy("Ignored", "Fixed")
                     .node);
    // The frame's inner margins of 4 and 3 pixels and its 2 pixel spacing have to fit within
    // kMixerCellHeight, because the frame's height is pinned.
    cell.Layout(box);
    return cell.node;
}

// One column per output: a centred title as tall as the header corner, then one Cell per mixer
// row, with the same gap frames that RowHeaders uses.
Node Column(int output) {
    Widget column = Frame(Indexed("column_", output), "mixcolumn");
    // All output columns get the same stretch, so they share the window's spare width.
    column.Policy("Preferred", "Preferred", 1);
    Node col = BoxLayout("QVBoxLayout", Indexed("column_layout_", output), {0, 0, 0, 0}, 0);
    // Titles count from one: output 0 is titled "CH1".
    AddItem(col, FixedHeight(Label(Indexed("column_title_", output),
                                   "CH" + std::to_string(output + 1), "cardtitle")
                                 .Align("Qt::AlignCenter"),
                             kColumnTitleHeight)
                     .node);
    for (int i = 0; i < kMixerRows; ++i) {
        AddItem(col, Cell(output, i));
        if (i + 1 < kMixerRows)
            AddItem(col,
                    FixedHeight(Frame(CellName("box_grap_", output, i), "mixgap"), kMixerGapHeight)
                        .node);
    }
    // The bottom spacer keeps the cells at the top, level with the row headers.
    AddItem(col, Spacer(Indexed("column_bottom_", output), false));
    column.Layout(col);
    return column.node;
}

// ---- DSP memory ---------------------------------------------------------------------------

Node MemoryFields() {
    // A two-column grid: captions in column 0 and edits in column 1, with the status label
    // spanning both columns in row 2.
    Widget fields("QWidget", "mem_fields");
    Node grid = GridLayout("mem_grid", {22, 16, 22, 8}, 10, 10);
    AddGridItem(grid, Label("addr_caption", "${mem_address}", "caption").node, 0, 0);
    // Both edits start as eight hex digits.
    AddGridItem(grid, Edit("addr_edit", "0x00000000", "value").node, 0, 1);
    AddGridItem(grid, Label("data_caption", "${mem_value}", "caption").node, 1, 0);
    AddGridItem(grid, Edit("data_edit", "0x00000000", "value").node, 1, 1);
    // Refusals are told here, next to the fields they concern.
    AddGridItem(grid, Label("mem_status", "", "message").Prop("wordWrap", Bool(true)).node, 2, 0, 1,
                2);
    // Only the edit column stretches, so the captions keep their natural width.
    grid.Attr("columnstretch", "0,1");
    fields.Layout(grid);
    return fields.node;
}

// ---- Auto EQ to a target -----------------------------------------------------------------

// One caption and its control(s) per row; what the fit is asked for, then what it said.
Node FitFields() {
    // `row` is captured by reference. Each caption lands in the current row, and the last item of
    // that row increments it, so a caption must be added before that row's row++.
    Widget fields("QWidget", "fit_fields");
    Node grid = GridLayout("fit_grid", {22, 16, 22, 8}, 10, 8);
    int row = 0;
    auto caption = [&](const char* name, const char* text) {
        AddGridItem(grid, Label(name, text, "caption").node, row, 0);
    };
    caption("fit_target_caption", "${fit_target_caption}");
    Widget target = Combo("fit_target", "source");
    target.Item("${fit_target_flat}").Item("${fit_target_tilt}").Item("${fit_target_file}");
    // Index 0 selects the first item, the flat target.
    target.Prop("currentIndex", Number(0)).Policy("Expanding", "Fixed").Tip("${fit_target_tip}");
    // The control spans one row and the three columns 1 to 3.
    AddGridItem(grid, target.node, row++, 1, 1, 3);

    caption("fit_tilt_caption", "${fit_tilt_caption}");
    AddGridItem(grid, Edit("fit_tilt", "0", "value").Tip("${fit_tilt_tip}").node, row++, 1, 1, 3);

    caption("fit_file_caption", "${fit_file_caption}");
    // The file edit spans only columns 1 and 2, leaving column 3 for the browse button, and the
    // row advances on the button.
    AddGridItem(grid,
                Edit("fit_target_file", "", "value")
                    .Align("Qt::AlignLeft|Qt::AlignVCenter")
                    .Tip("${fit_file_tip}")
                    .node,
                row, 1, 1, 2);
    AddGridItem(grid, Button("fit_browse", "…", "secondary").Tip("${fit_browse_tip}").node, row++,
                3);

    caption("fit_range_caption", "${fit_range_caption}");
    // The range row splits the span: the low edit in column 1, the dash in column 2 and the high
    // edit in column 3, so both edits fall in stretching columns.
    AddGridItem(grid, Edit("fit_low", "", "value").Tip("${fit_low_tip}").node, row, 1);
    AddGridItem(grid, Label("fit_range_dash", "…", "caption").Align("Qt::AlignCenter").node, row,
                2);
    AddGridItem(grid, Edit("fit_high", "", "value").Tip("${fit_high_tip}").node, row++, 3);

    caption("fit_bands_caption", "${fit_bands_caption}");
    AddGridItem(grid, Edit("fit_bands", "10", "value").Tip("${fit_bands_tip}").node, row++, 1, 1,
                3);

    caption("fit_boost_caption", "${fit_boost_caption}");
    AddGridItem(grid, Edit("fit_boost", "6", "value").Tip("${fit_boost_tip}").node, row++, 1, 1, 3);

    caption("fit_smoothing_caption", "${fit_smoothing_caption}");
    Widget smoothing = Combo("fit_smoothing", "source");
    smoothing.Item("${fit_smoothing_none}")
        .Item("${fit_smoothing_3}")
        .Item("${fit_smoothing_6}")
        .Item("${fit_smoothing_12}");
    // Index 2 preselects the third item, the ${fit_smoothing_6} entry.
    smoothing.Prop("currentIndex", Number(2))
        .Policy("Expanding", "Fixed")
        .Tip("${fit_smoothing_tip}");
    AddGridItem(grid, smoothing.node, row++, 1, 1, 3);

    // What a fit may change (graphic: gains only; parametric: every value).
    caption("fit_mode_caption", "${fit_mode_caption}");
    AddGridItem(
        grid,
        Label("fit_mode", "", "message").Prop("wordWrap", Bool(true)).Tip("${fit_mode_tip}").node,
        row++, 1, 1, 3);
    // The measurement was taken of the bare driver, not through the output's chain.
    Widget raw("QCheckBox", "fit_raw");
    raw.Text("${fit_raw}")
        .Prop("cursor", Cursor("PointingHandCursor"))
        .Prop("focusPolicy", Enum("Qt::NoFocus"))
        .Tip("${fit_raw_tip}");
    // The checkbox has no caption and spans all four columns from column 0.
    AddGridItem(grid, raw.node, row++, 0, 1, 4);
    // The previewed bands and the largest deviation left, before Apply.
    AddGridItem(grid,
                Label("fit_result", "", "message")
                    .Prop("wordWrap", Bool(true))
                    .Prop("textInteractionFlags", Set("Qt::TextSelectableByMouse"))
                    .node,
                row++, 0, 1, 4);

    // Refusals and results are told here, one line each.
    AddGridItem(grid,
                Label("fit_status", "", "message").Prop("wordWrap", Bool(true)).MinSize(0, 44).node,
                row++, 0, 1, 4);
    // With minimum and maximum both 0, QProgressBar shows a busy indicator instead of a
    // percentage; the bar starts hidden.
    Widget progress("QProgressBar", "fit_progress");
    progress.Prop("minimum", Number(0))
        .Prop("maximum", Number(0))
        .Prop("textVisible", Bool(false))
        .Hidden();
    AddGridItem(grid, progress.node, row++, 0, 1, 4);
    // Columns 1 and 3, where the edits sit, share the extra width; the caption column and the dash
    // or button column keep their size.
    grid.Attr("columnstretch", "0,1,0,1");
    fields.Layout(grid);
    return fields.node;
}

// ---- automatic calibration ---------------------------------------------------------------

// The graph takes what the side panel leaves; it is the window's reason to exist.
Node CalibrationGraph() {
    // The card expands in both directions with a stretch of 1.
    Widget card = Frame("graph_card", "card");
    card.Policy("Expanding", "Expanding", 1, 1);
    Node box = BoxLayout("QVBoxLayout", "graph_box", {2, 2, 2, 2}, 0);
    // CurveAc is not a stock Qt class; AutoCalLayout declares it as a custom class based on
    // QWidget.
    Widget graph("CurveAc", "equalizer_ac");
    // The 720 by 400 minimum keeps the graph readable however the rest of the window is sized.
    graph.Role("curve").Policy("Expanding", "Expanding").MinSize(720, 400);
    AddItem(box, graph.node);
    card.Layout(box);
    return card.node;
}

// Which curve sets are drawn, and the scale the graph itself does not write.
Node DisplayRow() {
    // A caption, then one option per curve set, then a trailing spacer that keeps them packed to
    // the left.
    Node row = BoxLayout("QHBoxLayout", "display_row", {0, 0, 0, 0}, 8);
    AddItem(row, Label("display_caption", "${irc_display}", "caption").node);
    // The measurement and the EQ computed from it are what a run is for: drawn from the start.
    const struct {
        const char* name;
        const char* text;
        const char* tip;
        bool on;
    } options[] = {{"display_spk", "${irc_display_spk}", "${irc_display_spk_tip}", true},
                   {"display_eq", "${irc_display_eq}", "${irc_display_eq_tip}", true},
                   {"display_target", "${irc_display_target}", "${irc_display_target_tip}", false}};
    for (const auto& o : options) {
        // The selected look keeps the text's weight, so the text never outgrows the button.
        Widget option = Option(o.name, o.text, "action").Tip(o.tip);
        // Only entries with `on` set start checked: the speaker and EQ sets, not the target.
        if (o.on) option.Prop("checked", Bool(true));
        AddItem(row, option.node);
    }
    AddItem(row, Spacer("display_spacer", true));
    return row;
}

// The outputs to calibrate and draw, each with its measured distance underneath (shown
// once the amplifier reports it).
Node ChannelGrid() {
    // Row 0 holds the channel options and row 1 their distance labels; column 0 holds the
    // captions, so channel c sits in column c + 1.
    Node grid = GridLayout("channel_grid", {0, 0, 0, 0}, 6, 4);
    AddGridItem(grid, Label("channel_caption", "${irc_channels}", "caption").node, 0, 0);
    AddGridItem(grid, Label("distance_caption", "${irc_distance}", "caption").node, 1, 0);
    for (int c = 0; c < kOutputChannels; ++c) {
        Widget option = Option(Indexed("ch_checkbox_", c), "CH" + std::to_string(c + 1), "input");
        // The channel index is stored on the option through User(c).
        option.User(c).Policy("Ignored", "Fixed").Tip("${irc_channel_tip}");
        // The window starts with the first output chosen and the others cleared.
        if (c == 0) option.Prop("checked", Bool(true));
        AddGridItem(grid, option.node, 0, c + 1);
        AddGridItem(grid,
                    Label("ch_" + std::to_string(c) + ": ", "", "value")
                        .Align("Qt::AlignCenter")
                        .Hidden()
                        .node,
                    1, c + 1);
    }
    // Built as "0" plus ",1" per output, so with four outputs it reads "0,1,1,1,1": the caption
    // column keeps its width and the channels share the rest.
    std::string stretch = "0";
    for (int c = 0; c < kOutputChannels; ++c) stretch += ",1";
    grid.Attr("columnstretch", stretch);
    return grid;
}

// A titled group of options on the side panel.
Widget OptionCard(const std::string& name, const std::string& title, Node options) {
    // The card is fixed vertically and holds a title above the given options. The options node is
    // taken by value and moved into the layout. The Widget itself is returned, so callers take its
    // .node.
    Widget card = Frame(name, "card");
    card.Policy("Preferred", "Fixed");
    Node box = BoxLayout("QVBoxLayout", name + "_layout", {10, 8, 10, 10}, 6);
    AddItem(box, Label(name + "_title", title, "cardtitle").node);
    AddItem(box, std::move(options));
    card.Layout(box);
    return card;
}

Node ModuleOptions() {
    // The three toggles are stacked vertically with 4 pixel spacing.
    Node row = BoxLayout("QVBoxLayout", "module_options", {0, 0, 0, 0}, 4);
    AddItem(row, Option("irc_eq", "${irc_option_eq}", "toggle").Tip("${irc_option_eq_tip}").node);
    AddItem(
        row,
        Option("irc_delay", "${irc_option_delay}", "toggle").Tip("${irc_option_delay_tip}").node);
    AddItem(
        row,
        Option("irc_phase", "${irc_option_phase}", "toggle").Tip("${irc_option_phase_tip}").node);
    return row;
}

// One target preset at a time: the amplifier knows them by number, the first is flat
// and chosen until the user takes another.
Node TargetOptions() {
    // Setting autoExclusive makes the toggles under the same holder widget behave like radio
    // buttons. Preset 0 gets the flat text and tip; the others are labelled with their number.
    Widget holder("QWidget", "target_options");
    Node grid = GridLayout("target_grid", {0, 0, 0, 0}, 4, 4);
    for (int t = 0; t < kCalibrationTargets; ++t) {
        const std::string text = t == 0 ? "${irc_target_flat}" : std::to_string(t);
        Widget option = Option(Indexed("audio_effect_", t), text, "toggle")
                            .Prop("autoExclusive", Bool(true))
                            .Policy("Ignored", "Fixed")
                            .Tip(t == 0 ? "${irc_target_flat_tip}" : "${irc_target_preset_tip}");
        if (t == 0) option.Prop("checked", Bool(true));
        // Three per grid row: t = 4 goes to row 1, column 1.
        AddGridItem(grid, option.node, t / 3, t % 3);
    }
    holder.Layout(grid);
    return holder.node;
}

Node SidePanel() {
    Widget panel("QWidget", "side_panel");
    // Equal minimum and maximum widths pin the panel at 300 pixels, so the graph takes every other
    // pixel of width.
    panel.Policy("Fixed", "Preferred").MinSize(300, 0).MaxSize(300, 16777215);
    Node col = BoxLayout("QVBoxLayout", "side_layout", {0, 0, 0, 0}, 10);
    AddItem(col, OptionCard("module_card", "${irc_modules}", ModuleOptions()).node);
    AddItem(col, OptionCard("target_card", "${irc_targets}", TargetOptions()).node);
    // The spacer pushes the tips, progress bar and buttons to the bottom of the panel, below the
    // two cards.
    AddItem(col, Spacer("side_spacer", false));
    AddItem(col, Label("tips", "", "message")
                     .Prop("wordWrap", Bool(true))
                     .MinSize(0, 64)
                     .Align("Qt::AlignLeft|Qt::AlignTop")
                     .node);
    Widget progress("QProgressBar", "progress");
    // This bar runs from 0 to 100 and starts empty, unlike the busy-style bar in FitFields.
    progress.Prop("maximum", Number(100)).Prop("value", Number(0)).Prop("textVisible", Bool(false));
    AddItem(col, progress.node);
    AddItem(col, Button("start_auto_cal", "${start_irc}", "primary").Tip("${irc_start_tip}").node);
    Node result = BoxLayout("QHBoxLayout", "result_row", {0, 0, 0, 0}, 8);
    AddItem(result,
            Button("irc_save_data", "${irc_save}", "secondary").Tip("${irc_save_tip}").node);
    AddItem(
        result,
        Button("irc_cancel_data", "${irc_discard}", "secondary").Tip("${irc_discard_tip}").node);
    AddItem(col, result);
    panel.Layout(col);
    return panel.node;
}

// The graph with its options on the left, what is calibrated and the run on the right.
Node CalibrationBody() {
    // The graph column sits on the left and the side panel on the right, with 14 pixel outer
    // margins and spacing.
    Widget body("QWidget", "auto_cal_body");
    Node row = BoxLayout("QHBoxLayout", "body_row", {14, 12, 14, 14}, 14);
    Node left = BoxLayout("QVBoxLayout", "graph_column", {0, 0, 0, 0}, 10);
    AddItem(left, CalibrationGraph());
    AddItem(left, DisplayRow());
    AddItem(left, ChannelGrid());
    // The stretch factors 1,0,0 give all spare height to the graph; the display row and channel
    // grid keep their natural height.
    SetStretch(left, "1,0,0");
    AddItem(row, left);
    AddItem(row, SidePanel());
    // Only the graph column takes spare width; the side panel is fixed at 300 pixels.
    SetStretch(row, "1,0");
    body.Layout(row);
    return body.node;
}

}  // namespace

// The mixer's layout document: the output grid, a hint row and a bottom spacer inside the
// design-size pop-up.
std::string MixerLayout() {
    return PopupDocument(
        "mixer", kMixerLayoutWidth, kMixerLayoutHeight, "mixer_title", "${input_mixer}",
        [](Node& layout) {
            // The grid is fixed vertically, so its height comes from the stacked row and gap
            // heights.
            Widget grid("QWidget", "mixer_grid");
            grid.Policy("Preferred", "Fixed");
            // The row headers come in as a finished node; the Column function itself is handed
            // over to build the output columns.
            grid.Layout(OutputsRow("mixer_row", {12, 10, 12, 10}, 6, RowHeaders(), Column));
            AddItem(layout, grid.node);
            // The levels' unit, and what became of a level that was not taken as typed.
            Node hint = BoxLayout("QHBoxLayout", "mixer_hint_row", {16, 0, 16, 0}, 0);
            AddItem(hint, FixedHeight(Label("mixer_hint", "${mixer_level_hint}", "caption"),
                                      kMixerHintHeight)
                              .node);
            AddItem(layout, hint);
            // Takes up what the rows leave, so the window can shrink by whole rows.
            AddItem(layout, Spacer("mixer_bottom", false));
        });
}

// The memory pop-up uses a literal 400 by 230 design size, with the fields on top and a
// right-aligned button row at the bottom.
std::string MemoryLayout() {
    return PopupDocument("mem_wr", 400, 230, "mem_title", "${mem_title}", [](Node& layout) {
        AddItem(layout, MemoryFields());
        AddItem(layout, Spacer("mem_spacer", false));
        Node buttons = BoxLayout("QHBoxLayout", "button_row", {22, 0, 22, 18}, 10);
        AddItem(buttons, Spacer("button_spacer", true));
        // Reading is the everyday action (Enter does it); writing changes the DSP.
        AddItem(buttons,
                Button("write_btn", "${mem_write}", "secondary").Tip("${mem_write_tip}").node);
        // Read is added after Write, so it sits at the far right and carries the primary style.
        AddItem(buttons, Button("read_btn", "${mem_read}", "primary").Tip("${mem_read_tip}").node);
        AddItem(layout, buttons);
    });
}

// The fit pop-up stacks the fit fields, a spacer and a button row, and passes its own close-button
// tip.
std::string AutoEqLayout() {
    return PopupDocument(
        "auto_eq", kAutoEqLayoutWidth, kAutoEqLayoutHeight, "auto_eq_title", "${auto_eq_title}",
        [](Node& layout) {
            AddItem(layout, FitFields());
            AddItem(layout, Spacer("fit_spacer", false));
            Node buttons = BoxLayout("QHBoxLayout", "button_row", {22, 0, 22, 18}, 10);
            // Cancel starts disabled, and the spacer after it separates it from Preview and Apply
            // on the right.
            AddItem(buttons, Button("fit_cancel", "${fit_cancel}", "secondary")
                                 .Tip("${fit_cancel_tip}")
                                 .Prop("enabled", Bool(false))
                                 .node);
            AddItem(buttons, Spacer("button_spacer", true));
            // Looking first is the everyday action; applying changes the amplifier.
            AddItem(buttons, Button("fit_preview", "${fit_preview}", "secondary")
                                 .Tip("${fit_preview_tip}")
                                 .node);
            AddItem(buttons,
                    Button("fit_apply", "${fit_apply}", "primary").Tip("${fit_apply_tip}").node);
            AddItem(layout, buttons);
        },
        {}, "${ui_close_tip}");
}

// The calibration pop-up puts the whole body in the column, and registers CurveAc as a custom
// class based on QWidget for the graph.
std::string AutoCalLayout() {
    return PopupDocument("auto_cal", kAutoCalLayoutWidth, kAutoCalLayoutHeight, "auto_cal_title",
                         "${ui_auto_eq}", [](Node& layout) { AddItem(layout, CalibrationBody()); },
                         {{"CurveAc", "QWidget"}});
}

}  // namespace kavelo::layoutgen
