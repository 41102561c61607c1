/*
 * Converts between a SystemEventBlock and the byte record the interface keeps for one input and
 * scene, and works out what the two records of a scene must hold. A single item table drives both
 * encodeSystemEventBlock and decodeSystemEventBlock, so the tag, byte layout and field stay in
 * step between writing and reading. controlEventRecords splits the page's block into a main and a
 * companion record. controlEventWriteProblem checks a block before encoding, including the
 * companion group number that this split derives.
 */
#include "device/gen2/ControlEventRecord.h"

#include "device/gen2/FeatureRequest.h"

#include <algorithm>
#include <array>
#include <map>

namespace Corvane
{

namespace
{

using Block = CorvaneDevice::SystemEventBlock;

constexpr int sceneArgument = 2;
constexpr int controlPortArgument = 4;
constexpr int buttonArgument = 14;

constexpr uint8_t portMainParm = 32;
constexpr uint8_t portCompanionParm = 33;
constexpr uint8_t buttonMainParm = 41;
constexpr uint8_t buttonCompanionParm = 40;

enum class ItemKind
{
    Byte,       // one value
    Flag,       // one byte, non-zero is true
    PairPadded, // two values, then two bytes of 0 (skipped when read)
    Scene,      // mode, the record's scene number, 0, 1 (the last two skipped when read)
    Pair,       // two values
};

// One record item: its tag, its byte layout and the Block fields it fills. Members that a kind
// does not use are null.
struct Item
{
    uint8_t tag;
    ItemKind kind;
    int Block::*first;
    int Block::*second;
    bool Block::*flag;
    bool twoScenesOnly; // left out of the single-scene model's records
};

// In written order.
const std::array<Item, 16> items{{
    {1, ItemKind::Byte, &Block::port1, nullptr, nullptr, false},
    {2, ItemKind::Byte, &Block::port2, nullptr, nullptr, false},
    {3, ItemKind::Byte, &Block::port3, nullptr, nullptr, false},
    {4, ItemKind::Byte, &Block::port4, nullptr, nullptr, false},
    {5, ItemKind::Byte, &Block::failoverArm, nullptr, nullptr, true},
    {6, ItemKind::Flag, nullptr, nullptr, &Block::failoverAlarmClear, true},
    {7, ItemKind::PairPadded, &Block::presetLoadMode, &Block::presetLoadNumber, nullptr, false},
    {8, ItemKind::Scene, &Block::sceneChangeMode, &Block::sceneChangeNumber, nullptr, true},
    {9, ItemKind::PairPadded, &Block::mixerChangeMode, &Block::mixerChangeNumber, nullptr, true},
    {10, ItemKind::Flag, nullptr, nullptr, &Block::midiPanic, false},
    {11, ItemKind::Byte, &Block::midiGobNumber, nullptr, nullptr, false},
    {12, ItemKind::Pair, &Block::automation1Mode, &Block::automation1Number, nullptr, true},
    {13, ItemKind::Pair, &Block::automation2Mode, &Block::automation2Number, nullptr, true},
    {14, ItemKind::Pair, &Block::automation3Mode, &Block::automation3Number, nullptr, true},
    {15, ItemKind::Pair, &Block::automation4Mode, &Block::automation4Number, nullptr, true},
    {16, ItemKind::Byte, &Block::keyboardReportNumber, nullptr, nullptr, false},
}};

// Linear search of the table. Tags 1 to 16 each occur once, so the first match is the only one,
// and null marks a tag the table lacks.
const Item* itemOf(uint8_t tag)
{
    for (const auto& item : items)
        if (item.tag == tag)
            return &item;
    return nullptr;
}

// Keeps the low eight bits. SetControlEventHelper runs controlEventWriteProblem before encoding,
// which keeps written fields within 0 to 127, so no bits are lost on that path.
uint8_t byteOf(int value)
{
    return static_cast<uint8_t>(value & 0xFF);
}

} // namespace

// An empty model string, as a read gets when the model answer timed out, does not match
// singleSceneModel and so selects the two-scene layout.
ControlEventTarget controlEventTarget(int port, const std::string& model)
{
    ControlEventTarget target;
    target.isButton = port >= firstButtonPort;
    target.singleScene = model == singleSceneModel;
    target.port = port;
    target.mainParm = target.isButton ? buttonMainParm : portMainParm;
    target.companionParm = target.isButton ? buttonCompanionParm : portCompanionParm;
    return target;
}

// Fields not set here keep the Block's own defaults; only the action numbers start at 1.
Block defaultSystemEventBlock()
{
    Block block;
    block.presetLoadNumber = 1;
    block.sceneChangeNumber = 1;
    block.mixerChangeNumber = 1;
    block.automation1Number = 1;
    block.automation2Number = 1;
    block.automation3Number = 1;
    block.automation4Number = 1;
    return block;
}

std::vector<uint8_t> encodeSystemEventBlock(int n, const std::string& model, const Block& block)
{
    const bool singleScene = model == singleSceneModel;
    std::vector<uint8_t> record;
    for (const auto& item : items)
    {
        if (singleScene && item.twoScenesOnly)
            continue;
        record.push_back(item.tag);
        switch (item.kind)
        {
        case ItemKind::Byte:
            record.push_back(byteOf(block.*item.first));
            break;
        case ItemKind::Flag:
            record.push_back(block.*item.flag ? 1 : 0);
            break;
        case ItemKind::PairPadded:
            record.insert(record.end(), {byteOf(block.*item.first), byteOf(block.*item.second), 0, 0});
            break;
        case ItemKind::Scene:
            // The scene item carries n, not sceneChangeNumber. Decoding stores that value back
            // into sceneChangeNumber, which is how takeSceneMode learns which scene each record
            // names.
            record.insert(record.end(), {byteOf(block.*item.first), byteOf(n), 0, 1});
            break;
        case ItemKind::Pair:
            record.insert(record.end(), {byteOf(block.*item.first), byteOf(block.*item.second)});
            break;
        }
    }
    return record;
}

// Starting from the default block means an item absent from the record reads as no action with
// number 1.
Block decodeSystemEventBlock(const std::vector<uint8_t>& record)
{
    Block block = defaultSystemEventBlock();
    size_t at = 0;
    const size_t end = record.size();
    // The next value, when the record still has one.
    auto next = [&](int& into) {
        if (at >= end)
            return false;
        into = record[at++] & 0x7F;
        return true;
    };
    auto skip = [&](size_t count) { at = std::min(end, at + count); };

    while (at < end)
    {
        const uint8_t tag = record[at++] & 0x7F;
        if (tag == 0)
        {
            skip(1);
            continue;
        }
        const Item* item = itemOf(tag);
        if (item == nullptr)
            continue;
        switch (item->kind)
        {
        case ItemKind::Byte:
            next(block.*item->first);
            break;
        case ItemKind::Flag:
            // A flag takes the byte unmasked, so any non-zero byte, 0x80 included, reads as true.
            if (at < end)
                block.*item->flag = record[at++] != 0;
            break;
        case ItemKind::PairPadded:
        case ItemKind::Scene:
            // The two trailing bytes are skipped only once both values were read.
            if (next(block.*item->first) && next(block.*item->second))
                skip(2);
            break;
        case ItemKind::Pair:
            if (next(block.*item->first))
                next(block.*item->second);
            break;
        }
    }
    return block;
}

std::string controlEventWriteProblem(int port, const Block& block)
{
    // A button's argument is port - 4, so a button number above maxFeatureByte is refused, as is
    // any negative input.
    if (port < 0 || (port >= firstButtonPort && port - (firstButtonPort - 1) > maxFeatureByte))
        return "input " + std::to_string(port) + " does not fit its argument byte";
    if (block.sceneChangeMode < 0 || block.sceneChangeMode > 3)
        return "scene mode " + std::to_string(block.sceneChangeMode) + " is not one of 0 to 3";
    // Checks every numeric field the table names, even those the single-scene layout leaves out;
    // flag items name none.
    for (const auto& item : items)
        for (int Block::*field : {item.first, item.second})
            if (field != nullptr && !fitsFeatureByte(block.*field))
                return "a field holds " + std::to_string(block.*field) + ", outside 0 to 127";
    // The companion's group does not depend on the scene, so computing the records once for scene
    // A covers scene B. For example, group 127 gives companion group 128 and is refused.
    const auto records = controlEventRecords(port, sceneA, block);
    if (!fitsFeatureByte(records.companion.midiGobNumber))
        return "the companion record's MIDI group " + std::to_string(records.companion.midiGobNumber)
               + " is outside 0 to 127";
    return {};
}

ControlEventRecords controlEventRecords(int port, int scene, const Block& block)
{
    ControlEventRecords records;
    records.main = block;
    // Failover arm 3 is stored as 1 in the main record and 2 in the companion, the pair that
    // ControlEvent reads back as 3.
    const bool armAndWatch = block.failoverArm == 3;
    if (armAndWatch)
        records.main.failoverArm = 1;

    int companionGob = block.midiGobNumber + 1;
    // A control port whose group is 0 or less, or equal to the port, gets the port as its group
    // and port + 4 in the companion. For example, port 2 with group 0 gives 2 and 6, while group 9
    // keeps 9 and the companion gets 10.
    if (port < firstButtonPort && !(block.midiGobNumber > 0 && block.midiGobNumber != port))
    {
        records.main.midiGobNumber = port;
        companionGob = port + 4;
    }

    const bool first = scene == sceneA;
    // Each case sets the main record's mode and the scene number each record's scene item carries.
    // For example, with always A, scene A writes mode 0 and scene B writes mode 1, both naming
    // scene A. With always B, scene A writes mode 1 and scene B writes mode 0, both naming scene
    // B.
    switch (block.sceneChangeMode)
    {
    case 1: // toggle: each scene's main record names the other scene
        records.main.sceneChangeMode = 1;
        records.mainN = first ? sceneB : sceneA;
        records.companionN = first ? sceneA : sceneB;
        break;
    case 2: // always A: only scene B switches
        records.main.sceneChangeMode = first ? 0 : 1;
        break;
    case 3: // always B: only scene A switches
        records.main.sceneChangeMode = first ? 1 : 0;
        records.mainN = sceneB;
        records.companionN = sceneB;
        break;
    default:
        records.main.sceneChangeMode = 0;
        break;
    }

    // The companion starts from the default block, so only its failover arm and group differ from
    // no action.
    records.companion = defaultSystemEventBlock();
    records.companion.failoverArm = armAndWatch ? 2 : 0;
    records.companion.midiGobNumber = companionGob;
    return records;
}

std::map<int, uint8_t> controlEventArguments(const ControlEventTarget& target, int scene)
{
    std::map<int, uint8_t> args;
    if (!target.singleScene)
        args[sceneArgument] = static_cast<uint8_t>(scene);
    if (target.isButton)
        args[buttonArgument] = static_cast<uint8_t>(target.port - (firstButtonPort - 1));
    else
        args[controlPortArgument] = static_cast<uint8_t>(target.port);
    return args;
}

std::shared_ptr<SysEx2Message> makeControlEventRequest(const ControlEventTarget& target, int scene)
{
    return makeFeatureRead({target.mainParm, target.companionParm}, controlEventArguments(target, scene));
}

} // namespace Corvane
