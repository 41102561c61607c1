#pragma once

#include "api/RecordFields.h"
#include "api/ValueBuilders.h"
#include "device/sysex/CorvaneDevice.h"

#include <span>
#include <string>
#include <vector>

// How a device result becomes reply argument [1], one overload per result
// type. Rows whose result needs another form (a record, several arguments)
// name their own encoder.
void encodeReply(CefListValue& arguments, const bool& value);
void encodeReply(CefListValue& arguments, const int& value);
void encodeReply(CefListValue& arguments, const double& value);
void encodeReply(CefListValue& arguments, const std::string& value);
void encodeReply(CefListValue& arguments, const std::vector<double>& values);
void encodeReply(CefListValue& arguments, const std::vector<bool>& values);
void encodeReply(CefListValue& arguments, const std::vector<int>& values);
void encodeReply(CefListValue& arguments, const std::vector<CorvaneDevice::ChannelFilters>& values);
void encodeReply(CefListValue& arguments, const std::vector<CorvaneDevice::SystemFilters>& values);
void encodeReply(CefListValue& arguments, const CorvaneDevice::ChannelRemap& remap);
void encodeReply(CefListValue& arguments, const CorvaneDevice::DevFirmwareVersion& version);
void encodeReply(CefListValue& arguments, const CorvaneDevice::DevHardwareVersion& version);
// True exactly in the boot loader.
void encodeReply(CefListValue& arguments, const CorvaneDevice::DeviceMode& mode);
// {"filters": list of ints, "channel": int}.
void encodeReply(CefListValue& arguments, const CorvaneDevice::ChannelRemapSysEx1& remap);

// The texts of a list at [1], [2], [3], ... (at most three): the current
// addressing of an Ethernet port. A shorter list leaves the rest unset.
void encodeAddressTexts(CefListValue& arguments, const std::vector<std::string>& texts);

template <typename Result>
constexpr void (*defaultEncoder)(CefListValue&, const Result&) = &encodeReply;

// The record as a dictionary of its fields, in the order of Fields.
template <typename Record, const auto& Fields>
void encodeRecord(CefListValue& arguments, const Record& record)
{
    arguments.SetValue(1, recordToValue<Record>(record, std::span<const RecordField<Record>>(Fields)));
}
