#pragma once

// Requests of the device-feature data type (presets, scenes, failover,
// control events, triggers): an optional argument block that says which
// preset, port or scene is meant, and either the list of parameters to read
// or the values to write. The reply readers these operations share sit
// beside them.

#include "device/gen2/ReplyValues.h"
#include "device/gen2/SysEx2Device.h"
#include "device/sysex/DataBlockArgVal.h"
#include "device/sysex/DataBlockParmList.h"
#include "device/sysex/DataBlockParmVal.h"
#include "device/sysex/Logger.h"
#include "device/sysex/ReadyFuture.h"
#include "device/sysex/SXType.h"

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvane
{

// Largest number one data byte (an argument, a one-byte value) carries.
constexpr int maxFeatureByte = 0x7F;

inline bool fitsFeatureByte(int value)
{
    return value >= 0 && value <= maxFeatureByte;
}

// Of the device-feature data type unless another is given (the MIDI
// processor's operators and tables are MIDI features).
inline std::shared_ptr<SysEx2Message> makeFeatureRequest(int opcode, const std::map<int, uint8_t>& args,
                                                         int dataType = DataType::DeviceFeature)
{
    auto request = std::make_shared<SysEx2Message>();
    request->opcode = opcode;
    request->dataType = dataType;
    if (!args.empty())
    {
        auto arguments = std::make_shared<DataBlockArgVal>();
        arguments->args = args;
        request->blocks[DataBlockArgVal::blockType] = arguments;
    }
    return request;
}

// GetParmVal of the parameters ids, in this order.
inline std::shared_ptr<SysEx2Message> makeFeatureRead(std::vector<uint8_t> ids,
                                                      const std::map<int, uint8_t>& args = {},
                                                      int dataType = DataType::DeviceFeature)
{
    auto request = makeFeatureRequest(SXType::GetParmVal, args, dataType);
    auto list = std::make_shared<DataBlockParmList>();
    list->parmIds = std::move(ids);
    request->blocks[parameterBlockKey] = list;
    return request;
}

// SetParmVal of the given values.
inline std::shared_ptr<SysEx2Message> makeFeatureWrite(std::map<uint8_t, std::vector<uint8_t>> values,
                                                       const std::map<int, uint8_t>& args = {},
                                                       int dataType = DataType::DeviceFeature)
{
    auto request = makeFeatureRequest(SXType::SetParmVal, args, dataType);
    auto block = std::make_shared<DataBlockParmVal>();
    block->values = std::move(values);
    request->blocks[parameterBlockKey] = block;
    return request;
}

// A reader for ask(): a RetParmVal reply gives read(its values); any other
// reply is logged as "<operation> get a response with wrong response type"
// and gives nothing, so the caller's future ends in a broken promise.
template <typename T>
std::function<std::optional<T>(const std::shared_ptr<SysEx2Message>&)>
featureReader(const char* operation, std::function<T(const DataBlockParmVal&)> read)
{
    return [operation, read = std::move(read)](const std::shared_ptr<SysEx2Message>& reply) -> std::optional<T> {
        if (!isReturnedValues(*reply))
        {
            SysEx2Device::logWrongResponseOf(operation, reply->opcode);
            return std::nullopt;
        }
        return read(replyValues(*reply));
    };
}

// A reader for ask() of one number: parameter id of a RetParmVal reply.
inline std::function<std::optional<int>(const std::shared_ptr<SysEx2Message>&)>
featureNumberReader(const char* operation, uint8_t id)
{
    return featureReader<int>(operation,
                              [id](const DataBlockParmVal& values) { return static_cast<int>(values.getInt(id)); });
}

// SetParmVal of one setting held in one byte. Callers refuse a value that
// does not fit (fitsFeatureByte) first.
inline std::shared_ptr<SysEx2Message> makeFeatureByteWrite(uint8_t id, int value)
{
    return makeFeatureWrite({{id, {static_cast<uint8_t>(value)}}});
}

// A write refused before anything is sent (a value its field cannot
// carry): one ERROR line naming the operation and the reason, and false.
inline std::future<bool> refuseWrite(const char* operation, const std::string& reason)
{
    defaultLogger.errorLine(std::string(operation) + " refused: " + reason + "; nothing was sent");
    return makeReadyFuture(false);
}

// True exactly for an Ack without an error code.
inline bool isAccepted(const SysEx2Message& reply)
{
    return reply.valid && reply.opcode == SXType::Ack && reply.errorCode == 0;
}

} // namespace Corvane
