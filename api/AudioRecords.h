/*
 * Describes how three device records map to dictionary keys, as constexpr arrays whose rows each
 * pair a key with a member pointer. The RecordFields helpers use these arrays both to build reply
 * dictionaries and to read write dictionaries, so the array order is the key order in both
 * directions. The aliases shorten the device's nested record types. The two channel-data records
 * get no array, because their dictionaries are built by hand in the reply encoders. A key changed
 * here changes what both the replies write and the writes expect, so the page must use the same
 * text.
 */
#pragma once

#include "api/RecordFields.h"
#include "device/sysex/CorvaneDevice.h"

#include <array>

// The dictionaries of the audio table's records: keys are the record's field
// names, in the order the replies write them and the writes read them.

using AudioAutomationControlEntry = CorvaneDevice::AudioAutomationControlEntry;
using MidiGobBlock = CorvaneDevice::MidiGobBlock;
using SystemEventBlock = CorvaneDevice::SystemEventBlock;
using AudioChannelDataEntry = CorvaneDevice::AudioChannelDataEntry;
using AudioChannelsDataEntry = CorvaneDevice::AudioChannelsDataEntry;

// Every field but the MIDI channels, which travel as a list and come last.
inline constexpr std::array automationEntryFields = {
    intField("acaid", &AudioAutomationControlEntry::acaid),
    intField("audioPortId", &AudioAutomationControlEntry::audioPortId),
    intField("destination", &AudioAutomationControlEntry::destination),
    intField("audioChannel", &AudioAutomationControlEntry::audioChannel),
    intField("audioSrcChannel", &AudioAutomationControlEntry::audioSrcChannel),
    intField("audioControlId", &AudioAutomationControlEntry::audioControlId),
    intField("audioControlMin", &AudioAutomationControlEntry::audioControlMin),
    intField("audioControlMax", &AudioAutomationControlEntry::audioControlMax),
    intField("midiCCID", &AudioAutomationControlEntry::midiCCID),
};
// This key stays out of automationEntryFields because its value is a page array, not one int.
// AudioParameters reads it from the write's dictionary, and AudioReplyEncoders writes the channels
// under it after the record's own fields.
inline constexpr const char* midiChannelsKey = "midiChannels";

// Four groups of route, type, value and channel, numbered 1 to 4. Each key matches its member's
// name exactly, so a key's text shows which member it fills.
inline constexpr std::array midiGobFields = {
    intField("route1", &MidiGobBlock::route1),     intField("type1", &MidiGobBlock::type1),
    intField("value1", &MidiGobBlock::value1),     intField("channel1", &MidiGobBlock::channel1),
    intField("route2", &MidiGobBlock::route2),     intField("type2", &MidiGobBlock::type2),
    intField("value2", &MidiGobBlock::value2),     intField("channel2", &MidiGobBlock::channel2),
    intField("route3", &MidiGobBlock::route3),     intField("type3", &MidiGobBlock::type3),
    intField("value3", &MidiGobBlock::value3),     intField("channel3", &MidiGobBlock::channel3),
    intField("route4", &MidiGobBlock::route4),     intField("type4", &MidiGobBlock::type4),
    intField("value4", &MidiGobBlock::value4),     intField("channel4", &MidiGobBlock::channel4),
};

// Only failoverAlarmClear and midiPanic are described by boolField; every other member uses
// intField. Changing a member's kind here changes the value type expected under its key.
inline constexpr std::array systemEventFields = {
    intField("port1", &SystemEventBlock::port1),
    intField("port2", &SystemEventBlock::port2),
    intField("port3", &SystemEventBlock::port3),
    intField("port4", &SystemEventBlock::port4),
    intField("failoverArm", &SystemEventBlock::failoverArm),
    boolField("failoverAlarmClear", &SystemEventBlock::failoverAlarmClear),
    intField("presetLoadMode", &SystemEventBlock::presetLoadMode),
    intField("presetLoadNumber", &SystemEventBlock::presetLoadNumber),
    intField("sceneChangeMode", &SystemEventBlock::sceneChangeMode),
    intField("sceneChangeNumber", &SystemEventBlock::sceneChangeNumber),
    intField("keyboardReportNumber", &SystemEventBlock::keyboardReportNumber),
    intField("mixerChangeMode", &SystemEventBlock::mixerChangeMode),
    intField("mixerChangeNumber", &SystemEventBlock::mixerChangeNumber),
    boolField("midiPanic", &SystemEventBlock::midiPanic),
    intField("midiGobNumber", &SystemEventBlock::midiGobNumber),
    intField("automation1Mode", &SystemEventBlock::automation1Mode),
    intField("automation1Number", &SystemEventBlock::automation1Number),
    intField("automation2Mode", &SystemEventBlock::automation2Mode),
    intField("automation2Number", &SystemEventBlock::automation2Number),
    intField("automation3Mode", &SystemEventBlock::automation3Mode),
    intField("automation3Number", &SystemEventBlock::automation3Number),
    intField("automation4Mode", &SystemEventBlock::automation4Mode),
    intField("automation4Number", &SystemEventBlock::automation4Number),
};
