#pragma once

#include "api/RecordFields.h"
#include "device/sysex/CorvaneDevice.h"

#include <array>

// The dictionaries of the records that travel between page and device: keys
// are the record's field names, in the order the replies write them.

using PanelButtonConfig = CorvaneDevice::PanelButtonConfig;
using CCProcessorConfig = CorvaneDevice::CCProcessorConfig;
using AMPOpConnection = CorvaneDevice::AMPOpConnection;
using AMPOpMatchHeader = CorvaneDevice::AMPOpMatchHeader;
using AMPOpModifyHeader = CorvaneDevice::AMPOpModifyHeader;
using AMPOp2x8 = CorvaneDevice::AMPOp2x8;

// The page reads a button's status but cannot set it.
inline constexpr std::array panelButtonFields = {
    boolField("momentary", &PanelButtonConfig::momentary),
    boolField("enabled", &PanelButtonConfig::enabled),
    boolField("status", &PanelButtonConfig::status, false),
    intField("inactiveColor", &PanelButtonConfig::inactiveColor),
    intField("activeColor", &PanelButtonConfig::activeColor),
};

// A new panel-button record: enabled, inactive colour 1, all else off.
inline PanelButtonConfig newPanelButtonConfig()
{
    PanelButtonConfig config;
    config.momentary = false;
    config.enabled = true;
    config.status = false;
    config.inactiveColor = 1;
    config.activeColor = 0;
    return config;
}

inline constexpr std::array ccProcessorFields = {
    intField("mode", &CCProcessorConfig::mode),
    intField("channelMask", &CCProcessorConfig::channelMask),
    intField("ccid1", &CCProcessorConfig::ccid1),
    intField("ccid2", &CCProcessorConfig::ccid2),
};

inline constexpr std::array connectionFields = {
    intField("algorithmId", &AMPOpConnection::algorithmId), intField("flags", &AMPOpConnection::flags),
    intField("inputPin", &AMPOpConnection::inputPin),       intField("outputPin", &AMPOpConnection::outputPin),
    intField("channel", &AMPOpConnection::channel),         intField("outputOrder", &AMPOpConnection::outputOrder),
    intField("yExit", &AMPOpConnection::yExit),             intField("nExit", &AMPOpConnection::nExit),
    intField("mExit", &AMPOpConnection::mExit),
};

inline constexpr std::array matchHeaderFields = {
    intField("flags", &AMPOpMatchHeader::flags),
    intField("eventTypeMask", &AMPOpMatchHeader::eventTypeMask),
    intField("channelMask", &AMPOpMatchHeader::channelMask),
};

inline constexpr std::array modifyHeaderFields = {
    intField("flags", &AMPOpModifyHeader::flags),
    intField("inEventTypeMask", &AMPOpModifyHeader::inEventTypeMask),
    intField("inChannelMask", &AMPOpModifyHeader::inChannelMask),
    intField("outEventType", &AMPOpModifyHeader::outEventType),
    intField("outChannelMask", &AMPOpModifyHeader::outChannelMask),
};

// A match operator uses the first five fields of the 2x8 record.
inline constexpr std::array match2x8Fields = {
    intField("flags", &AMPOp2x8::flags), intField("lutId", &AMPOp2x8::lutId),
    intField("lutMatchVal", &AMPOp2x8::lutMatchVal), intField("minIn", &AMPOp2x8::minIn),
    intField("maxIn", &AMPOp2x8::maxIn),
};

// A modify operator uses every field but the match value.
inline constexpr std::array modify2x8Fields = {
    intField("flags", &AMPOp2x8::flags),
    intField("lutId", &AMPOp2x8::lutId),
    intField("minIn", &AMPOp2x8::minIn),
    intField("maxIn", &AMPOp2x8::maxIn),
    intField("minOut", &AMPOp2x8::minOut),
    intField("maxOut", &AMPOp2x8::maxOut),
    intField("minDefaultMode", &AMPOp2x8::minDefaultMode),
    intField("minDefaultVal", &AMPOp2x8::minDefaultVal),
    intField("maxDefaultMode", &AMPOp2x8::maxDefaultMode),
    intField("maxDefaultVal", &AMPOp2x8::maxDefaultVal),
    intField("modifyDefaultVal", &AMPOp2x8::modifyDefaultVal),
};
