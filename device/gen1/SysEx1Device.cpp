/*
 * Constructs the first-generation device object and holds the reply handling its requests share.
 * sendSet registers a callback with sendMessage that runs on the reply-delivery thread, uses
 * refusalCode to tell a refusing acknowledgement from any other reply, and resolves its promise
 * with the result. castReply serves the get path, copying a reply and logging a command number
 * other than the expected one. knownPortCount waits on GetMIDIInfo and answers nothing on time-out
 * or error, and the two check functions throw std::invalid_argument for numbers and texts a SysEx
 * frame cannot carry.
 */
#include "device/gen1/SysEx1Device.h"

namespace Corvane
{

SysEx1Device::SysEx1Device(std::shared_ptr<MidiInputPort> input, std::shared_ptr<MidiOutputPort> output,
                           std::string portName, int appSessionId, int firstTransactionId)
    : SysEx1Unsupported(std::move(input), std::move(output), std::move(portName), appSessionId, firstTransactionId)
{
}

SysEx1Device::SysEx1Device(std::shared_ptr<MidiMessageSender> sender, std::string sessionName, int appSessionId,
                           int firstTransactionId)
    : SysEx1Unsupported(std::move(sender), std::move(sessionName), appSessionId, firstTransactionId)
{
}

SysEx1Device::~SysEx1Device()
{
    // The send thread goes before the cache that reply decoders write into.
    stopSending();
}

std::shared_ptr<SysEx1Message> SysEx1Device::castReply(std::shared_ptr<SysExMessage> reply, int expectedCommand)
{
    // The reply is copied into a first-generation message; a command mismatch is only logged, and
    // the copy is still returned, so decoding goes on.
    auto message = std::make_shared<SysEx1Message>(*reply);
    if (expectedCommand != anyReply && message->command != expectedCommand)
        LogStream::create(LogLevel::ERROR) << "Unexpected return command: " << static_cast<int>(message->command);
    return message;
}

uint8_t SysEx1Device::refusalCode(const SysEx1Message& reply)
{
    // Only an acknowledgement with at least three data bytes yields a code; a shorter
    // acknowledgement gives 0 and so counts as success.
    return reply.command == sysEx1AckCommand && reply.data.size() >= 3 ? reply.data[2] : 0;
}

std::future<bool> SysEx1Device::sendSet(const SysEx1Command& command, std::vector<uint8_t> payload)
{
    // The promise is shared with the reply callback, which runs after sendSet has returned.
    auto promise = std::make_shared<std::promise<bool>>();
    auto future = promise->get_future();
    auto request = std::make_shared<SysEx1Message>();
    request->command = command.request;
    request->data = std::move(payload);
    sendMessage(
        request,
        [promise, command](std::shared_ptr<SysExMessage> reply)
        {
            const SysEx1Message message(*reply);
            // An acknowledgement with a non-zero error code says the
            // interface did not take the setting; reporting it as done
            // would hide a lost change from the user.
            if (const uint8_t code = refusalCode(message))
            {
                LogStream::create(LogLevel::ERROR) << DeviceErrorReply(command.name, code).what();
                promise->set_value(false);
                return;
            }
            // Any reply other than a refusing acknowledgement, an acknowledgement with code 0
            // included, means done; the payload is never read.
            promise->set_value(true);
        },
        std::nullopt);
    return future;
}

std::optional<int> SysEx1Device::knownPortCount()
{
    try
    {
        // awaitReply rethrows what the future holds, such as DeviceErrorReply or ShortReplyError,
        // and the catch below turns that into an unknown count.
        auto info = awaitReply(GetMIDIInfo(), "Timeout waiting for GetMIDIInfo");
        if (!info)
            return std::nullopt;
        return info->portCount;
    }
    catch (const std::exception&)
    {
        // An error or short reply: logged where it was decoded; the count
        // stays unknown.
        return std::nullopt;
    }
}

void checkSevenBitField(int value, int digits, const char* what)
{
    // Example: digits 1 allows 0 to 127 and digits 2 allows 0 to 16383; the long long shift keeps
    // larger digit counts from overflowing int.
    const long long limit = (1LL << (7 * digits)) - 1;
    if (value < 0 || value > limit)
        throw std::invalid_argument(std::string(what) + " " + std::to_string(value)
                                    + " cannot be sent: the interface takes 0 to " + std::to_string(limit));
}

void checkSysExText(const std::string& text, std::size_t maxLength, const char* what)
{
    if (text.size() > maxLength)
        throw std::invalid_argument(std::string(what) + " is " + std::to_string(text.size())
                                    + " bytes long; the interface takes at most " + std::to_string(maxLength));
    // Bytes are read as unsigned char so that 0x80 and above compare as such whatever the sign of
    // char.
    for (unsigned char c : text)
        if (c >= 0x80)
            throw std::invalid_argument(std::string(what)
                                        + " holds a byte of 0x80 or more, which SysEx data cannot carry");
}

} // namespace Corvane
