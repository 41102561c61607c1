/*
 * Shared helpers for second-generation audio requests. Range checks log a refusal before anything
 * is sent. Builders make read and write messages that carry an argument block and a parameter
 * block. Readers pick the arguments, values and channel settings out of a reply. Setters check
 * their numbers with fits or carried, build a message with makeWrite, and pass it to write.
 * Getters test a reply with hasValues before decoding it.
 */
#include "device/gen2/AudioRequests.h"

#include "device/sysex/Logger.h"

namespace Corvane
{

namespace Audio
{

void logRefusal(const char* operation, const std::string& why)
{
    defaultLogger.errorLine(std::string(operation) + " refused: " + why + "; nothing was sent");
}

// The accepted range is 0 to limit, both ends included, and a negative value is always refused.
// Example: 128 with limit 127 logs "128 does not fit its field (0 to 127)".
bool fits(const char* operation, const char* what, long long value, long long limit)
{
    if (value >= 0 && value <= limit)
        return true;
    logRefusal(operation, std::string(what) + " " + std::to_string(value) + " does not fit its field (0 to "
                              + std::to_string(limit) + ")");
    return false;
}

// Arguments go into the block in order. The first one out of range ends the build with nothing, so
// later ones are neither checked nor logged. An id given twice keeps its last value.
std::optional<std::map<int, uint8_t>> carried(const char* operation, std::initializer_list<Argument> arguments)
{
    std::map<int, uint8_t> block;
    for (const auto& argument : arguments)
    {
        if (!fits(operation, argument.what, argument.value))
            return std::nullopt;
        block[argument.id] = static_cast<uint8_t>(argument.value);
    }
    return block;
}

std::shared_ptr<SysEx2Message> makeRead(int dataType, std::map<int, uint8_t> arguments,
                                        std::vector<uint8_t> parameters)
{
    auto request = std::make_shared<SysEx2Message>();
    request->opcode = SXType::GetParmVal;
    request->dataType = dataType;
    auto block = std::make_shared<DataBlockArgVal>();
    block->args = std::move(arguments);
    request->blocks[DataBlockArgVal::blockType] = block;
    auto list = std::make_shared<DataBlockParmList>();
    list->parmIds = std::move(parameters);
    request->blocks[parameterBlockKey] = list;
    return request;
}

// The write reuses the read's argument block. It then swaps the opcode to SetParmVal and replaces
// the parameter list with a value block holding only this one parameter.
std::shared_ptr<SysEx2Message> makeWrite(int dataType, std::map<int, uint8_t> arguments, uint8_t parameter,
                                         std::vector<uint8_t> value)
{
    auto request = makeRead(dataType, std::move(arguments), {});
    request->opcode = SXType::SetParmVal;
    auto values = std::make_shared<DataBlockParmVal>();
    values->values[parameter] = std::move(value);
    request->blocks[parameterBlockKey] = values;
    return request;
}

// This gives null both when the block is missing and when the block at that key is of another
// type.
std::shared_ptr<DataBlockArgVal> argumentsOf(const SysEx2Message& message)
{
    auto found = message.blocks.find(DataBlockArgVal::blockType);
    if (found == message.blocks.end())
        return nullptr;
    return std::dynamic_pointer_cast<DataBlockArgVal>(found->second);
}

bool hasValues(const SysEx2Message& reply)
{
    auto found = reply.blocks.find(DataBlockParmVal::blockType);
    return found != reply.blocks.end() && std::dynamic_pointer_cast<DataBlockParmVal>(found->second) != nullptr;
}

// A missing parameter leaves the settings as default-constructed.
ChannelSettings settingsFrom(const DataBlockParmVal& values, uint8_t parameter)
{
    ChannelSettings settings;
    auto found = values.values.find(parameter);
    if (found != values.values.end())
        decodeChannelSettings(settings, found->second);
    return settings;
}

} // namespace Audio

// An empty argument block or entry gives false without sending anything. A refusal from carried
// has already been logged by then.
std::future<bool> SysEx2Device::writeChannelSetting(std::optional<std::map<int, uint8_t>> arguments,
                                                    uint8_t parameter, std::optional<std::vector<uint8_t>> entry,
                                                    const char* operation)
{
    if (!arguments || !entry)
        return makeReadyFuture<bool>(false);
    return write(Audio::makeWrite(Audio::channelType, std::move(*arguments), parameter, std::move(*entry)), operation,
                 false);
}

} // namespace Corvane
