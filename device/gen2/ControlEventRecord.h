#pragma once

#include "device/sysex/CorvaneDevice.h"
#include "device/sysex/SysEx2Message.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Corvane
{

// The model whose control events have one scene and no failover, scene,
// mixer or automation actions.
inline const std::string singleSceneModel = "unit-kf";

// Where a control event of one input lives. Inputs below 5 are control
// ports (argument 4 = port, main record 32, companion 33); from 5 on they are
// panel buttons (argument 14 = port - 4, main record 41, companion 40).
struct ControlEventTarget
{
    bool isButton = false;
    bool singleScene = false;
    int port = 0;
    uint8_t mainParm = 0;
    uint8_t companionParm = 0;
};

constexpr int firstButtonPort = 5;
// Scene numbers of the scene argument and of the records' scene item.
constexpr int sceneA = 1;
constexpr int sceneB = 2;

ControlEventTarget controlEventTarget(int port, const std::string& model);

// The block decoding starts from: no action, every number 1.
CorvaneDevice::SystemEventBlock defaultSystemEventBlock();

// The interface's record of one input's actions: tag bytes each followed by
// its values (1-4 ports, 5 failover arm, 6 alarm clear, 7 preset load,
// 8 scene change, 9 mixer change, 10 MIDI panic, 11 MIDI group, 12-15
// automation, 16 keyboard report). The scene item carries n, the scene
// number of the record, not the block's sceneChangeNumber. The single-scene
// model's records leave out tags 5, 6, 8, 9 and 12 to 15. Fields are
// written as one byte each: callers refuse values above 127 first.
std::vector<uint8_t> encodeSystemEventBlock(int n, const std::string& model,
                                            const CorvaneDevice::SystemEventBlock& block);

// From the default block; tag 0 skips one byte, tags above 16 stand alone,
// and an item cut off by the end sets only the values present.
CorvaneDevice::SystemEventBlock decodeSystemEventBlock(const std::vector<uint8_t>& record);

// Why a control event cannot be written as asked (empty when it can): every
// field goes out as one data byte (0 to 127), the companion record's MIDI
// group number included, the scene mode is one of 0 to 3, and the input must
// fit its argument byte.
std::string controlEventWriteProblem(int port, const CorvaneDevice::SystemEventBlock& block);

// The two records one scene of an input gets for the block the page holds:
// the main record (failover arm 3 stored as 1, MIDI group of a control port
// defaulting to the port) and the companion record (failover arm 2 when the
// block said 3, the next MIDI group), each with the scene number n its scene
// item carries. Scene modes: 0 no action, 1 toggle, 2 always A, 3 always B.
struct ControlEventRecords
{
    CorvaneDevice::SystemEventBlock main;
    CorvaneDevice::SystemEventBlock companion;
    int mainN = sceneA;
    int companionN = sceneA;
};
ControlEventRecords controlEventRecords(int port, int scene, const CorvaneDevice::SystemEventBlock& block);

// The arguments that address one scene of an input: the scene (left out
// for the single-scene model) and the control port or the button.
std::map<int, uint8_t> controlEventArguments(const ControlEventTarget& target, int scene);

// The read request of one scene: its arguments, and the main and companion
// records.
std::shared_ptr<SysEx2Message> makeControlEventRequest(const ControlEventTarget& target, int scene);

} // namespace Corvane
