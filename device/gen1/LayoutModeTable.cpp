/*
 * Builds the four layout tables (Vantor and Pellin, each at low and high rates) and the Pellin
 * stream base from small helpers that make requests, request groups and route rows. layoutTable
 * picks a table by layout and by whether the rate code reaches highRateCode. All tables are built
 * together on the first call as function-local statics and then shared as const references. Read
 * groups list what the recognition and the setup read. Write groups list what the setup writes
 * back, sometimes regrouped or renumbered so the log texts differ.
 */
#include "device/gen1/LayoutModeTable.h"

namespace Corvane
{

namespace
{

using Kind = LayoutRequest::Kind;

LayoutRequest patch(int port)
{
    // A patchbay request carries no number; 0 fills the field.
    return {Kind::Patchbay, port, 0};
}
LayoutRequest out(int port, int number)
{
    return {Kind::MixerOutput, port, number};
}
LayoutRequest in(int port, int number)
{
    return {Kind::MixerInput, port, number};
}

// Mixer inputs first..last of a port, one request each.
std::vector<LayoutRequest> inputs(int port, int first, int last)
{
    std::vector<LayoutRequest> requests;
    // Yields an empty list when last is below first.
    for (int number = first; number <= last; ++number)
        requests.push_back(in(port, number));
    return requests;
}

// port3Inputs ends the last group: Vantor passes 6 (inputs 4 to 6), while Pellin passes 4, so its
// group 5 asks for input 4 alone.
std::vector<LayoutGroup> highRateGroups(int port3Inputs)
{
    return {{1, {patch(1), patch(2), patch(3)}},
            {2, {out(3, 1), out(3, 2), out(3, 3)}},
            {3, {out(3, 4), out(3, 5), out(3, 6)}},
            {4, inputs(3, 1, 3)},
            {5, inputs(3, 4, port3Inputs)}};
}

// The low-rate groups that read the mixers of ports 1 and 2 (groups 1 to 8;
// groups 3 and 4 share their text).
std::vector<LayoutGroup> usbMixerGroups()
{
    // Two groups carry text 3, so these eight groups log under texts 1 to 7.
    return {{1, {patch(1), out(1, 1), out(1, 2)}}, {2, inputs(1, 1, 3)}, {3, inputs(1, 4, 6)},
            {3, inputs(1, 7, 8)},                  {4, {patch(2), out(2, 1), out(2, 2)}},
            {5, inputs(2, 1, 3)},                  {6, inputs(2, 4, 6)}, {7, inputs(2, 7, 8)}};
}

// Port 3 at low rates: groups 9 to 13, under the texts 8 to 12.
std::vector<LayoutGroup> port3LowGroups()
{
    return {{8, {patch(3), out(3, 1), out(3, 2)}},
            {9, {out(3, 3), out(3, 4), out(3, 5)}},
            {10, {out(3, 6), in(3, 1), in(3, 2)}},
            {11, inputs(3, 3, 5)},
            {12, inputs(3, 6, 8)}};
}

// first is taken by value so it can be appended to and returned.
std::vector<LayoutGroup> joined(std::vector<LayoutGroup> first, const std::vector<LayoutGroup>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The same requests under other text numbers.
std::vector<LayoutGroup> renumbered(std::vector<LayoutGroup> groups, const std::vector<int>& numbers)
{
    // Stops at the shorter list: extra groups keep their numbers and extra numbers are dropped.
    for (std::size_t i = 0; i < groups.size() && i < numbers.size(); ++i)
        groups[i].textNumber = numbers[i];
    return groups;
}

RouteRow row(std::initializer_list<RoutePair> pairs)
{
    return RouteRow(pairs);
}

// Mixer inputs 1 to 8 are fed from port 1 channels 1 and 2, port 2 channels 1 and 2, then port 3
// channels 1 to 4.
const RouteRow usbMixerRow = row({{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1}, {3, 2}, {3, 3}, {3, 4}});
// Matches usbMixerRow for inputs 1 to 6 and leaves inputs 7 and 8 unfed.
const RouteRow pellinRecordLow = row({{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1}, {3, 2}, {0, 0}, {0, 0}});

LayoutTable vantorHigh()
{
    LayoutTable t;
    t.kind = LayoutKind::Vantor;
    t.highRate = true;
    // Configuration 1. The mixers of ports 1 and 2 are 0 in and 0 out, port 3's is 6 in and 6 out,
    // and each USB port has 6 outputs and 6 inputs.
    t.base = {1, {{{0, 0}, {0, 0}, {6, 6}}}, 6, 6};
    // Pairs are channel then port: blocks 1 to 4 take channels 1 to 4 of port 3, and blocks 5 and
    // 6 take channels 1 and 2 of the other USB port.
    t.usb1Patch = row({{1, 3}, {2, 3}, {3, 3}, {4, 3}, {1, 2}, {2, 2}});
    t.usb2Patch = row({{1, 3}, {2, 3}, {3, 3}, {4, 3}, {1, 1}, {2, 1}});
    t.patchBlocksChecked = 6;
    // Record feeds inputs 1 to 4 from the two USB ports and leaves inputs 5 and 6 unfed.
    t.record = row({{1, 1}, {1, 2}, {2, 1}, {2, 2}, {0, 0}, {0, 0}});
    t.play1 = row({{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}});
    t.play2 = row({{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}});
    t.readGroups = highRateGroups(6);
    // Mixer input 6 travels with the USB patchbays in the first group.
    t.writeGroups = {{1, {patch(1), patch(2), in(3, 6)}},
                     {2, {patch(3), out(3, 1), out(3, 2)}},
                     {3, {out(3, 3), out(3, 4), out(3, 5)}},
                     {4, {out(3, 6), in(3, 1), in(3, 2)}},
                     {5, inputs(3, 3, 5)}};
    return t;
}

LayoutTable vantorLow()
{
    LayoutTable t;
    t.kind = LayoutKind::Vantor;
    // The mixers of ports 1 and 2 are 8 in and 2 out, port 3's is 8 in and 6 out, and each USB
    // port has 8 outputs and 8 inputs.
    t.base = {1, {{{8, 2}, {8, 2}, {8, 6}}}, 8, 8};
    t.usb1Patch = row({{1, 3}, {2, 3}, {3, 3}, {4, 3}, {1, 2}, {2, 2}, {3, 2}, {4, 2}});
    t.usb2Patch = row({{1, 3}, {2, 3}, {3, 3}, {4, 3}, {1, 1}, {2, 1}, {3, 1}, {4, 1}});
    t.patchBlocksChecked = 8;
    t.record = usbMixerRow;
    t.play1 = row({{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {2, 1}, {2, 2}});
    t.play2 = row({{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {1, 1}, {1, 2}});
    t.usbMixers = true;
    t.streamRouting = true;
    // Stream feeds port 3's mixer as record does.
    t.streamInputs = StreamInputs::RecordRouting;
    // Thirteen groups: eight for the USB mixers, then five for port 3.
    t.readGroups = joined(usbMixerGroups(), port3LowGroups());
    // The writes reuse the read groups but number them 1 to 13, so the two groups that share text
    // 3 when read log apart.
    t.writeGroups = renumbered(t.readGroups, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    return t;
}

LayoutTable pellinHigh()
{
    LayoutTable t;
    t.kind = LayoutKind::Pellin;
    t.highRate = true;
    // At high rates Pellin's port 3 mixer is 4 in and 6 out.
    t.base = {1, {{{0, 0}, {0, 0}, {4, 6}}}, 6, 6};
    t.usb1Patch = row({{1, 3}, {2, 3}, {1, 2}, {2, 2}, {3, 2}, {4, 2}});
    t.usb2Patch = row({{1, 3}, {2, 3}, {1, 1}, {2, 1}, {3, 1}, {4, 1}});
    t.patchBlocksChecked = 4;
    t.record = row({{1, 1}, {1, 2}, {2, 1}, {2, 2}});
    t.play1 = row({{1, 1}, {1, 2}, {1, 3}, {1, 4}});
    t.play2 = row({{2, 1}, {2, 2}, {2, 3}, {2, 4}});
    t.readGroups = highRateGroups(4);
    // Group 2 holds only outputs 1 and 2; outputs 3 to 6 follow in groups 3 and 4.
    t.writeGroups = {{1, {patch(1), patch(2), patch(3)}},
                     {2, {out(3, 1), out(3, 2)}},
                     {3, {out(3, 3), out(3, 4), out(3, 5)}},
                     {4, {out(3, 6), in(3, 1), in(3, 2)}},
                     {5, inputs(3, 3, 4)}};
    return t;
}

LayoutTable pellinLow()
{
    LayoutTable t;
    t.kind = LayoutKind::Pellin;
    // Configuration 2. Port 3's mixer is 8 in and 6 out, and each USB port has 6 outputs and 8
    // inputs.
    t.base = {2, {{{0, 0}, {0, 0}, {8, 6}}}, 6, 8};
    t.usb1Patch = row({{1, 3}, {2, 3}, {1, 2}, {2, 2}, {3, 2}, {4, 2}});
    t.usb2Patch = row({{1, 3}, {2, 3}, {1, 1}, {2, 1}, {3, 1}, {4, 1}});
    t.patchBlocksChecked = 6;
    t.record = pellinRecordLow;
    t.play1 = row({{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {2, 1}, {2, 2}});
    t.play2 = row({{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {1, 1}, {1, 2}});
    t.streamInputs = StreamInputs::RecordRouting;
    // Six groups: one for both USB patchbays, then port 3's five.
    t.readGroups = joined({{1, {patch(1), patch(2)}}}, port3LowGroups());
    // The write groups keep the numbers of the four-channel layout's texts.
    t.writeGroups = renumbered(t.readGroups, {1, 9, 10, 11, 12, 13});
    return t;
}

} // namespace

const LayoutTable& layoutTable(LayoutKind kind, int rateCode)
{
    // Row 0 is Vantor and row 1 Pellin; column 1 is the high-rate table. Example: Pellin with code
    // 7 gets pellinHigh, and code 6 gets pellinLow.
    static const LayoutTable tables[2][2] = {{vantorLow(), vantorHigh()}, {pellinLow(), pellinHigh()}};
    return tables[kind == LayoutKind::Pellin ? 1 : 0][rateCode >= highRateCode ? 1 : 0];
}

const PellinStreamBase& pellinStreamBase()
{
    // Built once, on first call, by an immediately invoked lambda.
    static const PellinStreamBase base = []
    {
        PellinStreamBase b;
        b.mixers = {{{8, 2}, {8, 2}, {8, 2}}};
        b.mixerInputs = pellinRecordLow;
        b.patchBlocks = 6;
        b.port3MixerOutputs = 2;
        // Port 3 has two mixer outputs on this base: its inputs 1 and 2 are
        // read in one group under the text of group 11.
        b.readGroups = joined(usbMixerGroups(), {{8, {patch(3), out(3, 1), out(3, 2)}},
                                                 {10, {in(3, 1), in(3, 2)}},
                                                 {11, inputs(3, 3, 5)},
                                                 {12, inputs(3, 6, 8)}});
        return b;
    }();
    return base;
}

} // namespace Corvane
