/*
 * Holds the device's shared plumbing. Each operation hands sendRequest a request message and a
 * reply handler; sendRequest re-reads the reply as a second-generation message before the handler
 * gets it. write applies that path to writes and settles a bool future from the Ack. makeCommand
 * and makeHardwareRequest build the request messages that other files pass in. The destructor
 * shuts down in a fixed order: first the preset-transfer watcher, then the send thread.
 */
#include "device/gen2/SysEx2Device.h"

#include "device/sysex/DataBlockArgVal.h"
#include "device/sysex/DataBlockCmdVal.h"
#include "device/sysex/Logger.h"

#include <utility>

namespace Corvane
{

SysEx2Device::SysEx2Device(std::shared_ptr<MidiMessageSender> sender, std::string name, int sessionId,
                           int firstTransactionId)
    : NotBuiltOperations<Device>(std::move(sender), std::move(name), sessionId, firstTransactionId)
{
}

SysEx2Device::SysEx2Device(std::shared_ptr<MidiInputPort> input, std::shared_ptr<MidiOutputPort> output,
                           std::string name, int sessionId, int firstTransactionId)
    : NotBuiltOperations<Device>(std::move(input), std::move(output), std::move(name), sessionId, firstTransactionId)
{
}

// Active subscriptions are not unregistered: their handlers go with the
// transceiver, and an interface that keeps notifying finds no handler. The
// send thread stops before this class's members go.
SysEx2Device::~SysEx2Device()
{
    {
        // The flag is set under transferMutex so a watcher waiting on transferWake cannot miss it
        // between checking its condition and sleeping.
        std::lock_guard<std::mutex> guard(transferMutex);
        transfersStopping = true;
    }
    transferWake.notify_all();
    // Joining the watcher before stopSending keeps it from running once the device's members start
    // to go.
    if (transferWatcher.joinable())
        transferWatcher.join();
    stopSending();
}

void SysEx2Device::sendRequest(const std::shared_ptr<SysEx2Message>& request, ReplyHandler onReply,
                               std::optional<uint32_t> transactionId)
{
    ResponseCallback callback;
    // With no handler the callback stays empty, so no reply is routed for this request.
    if (onReply)
    {
        callback = [onReply = std::move(onReply)](std::shared_ptr<SysExMessage> received) {
            // A null delivery calls nothing; the caller's promise is then released unsettled and
            // ends as a broken promise.
            if (received)
                onReply(std::make_shared<SysEx2Message>(*received));
        };
    }
    sendMessage(request, callback, transactionId);
}

std::future<bool> SysEx2Device::write(const std::shared_ptr<SysEx2Message>& request, const char* operation,
                                      bool saveAfter)
{
    auto promise = std::make_shared<std::promise<bool>>();
    auto future = promise->get_future();
    sendRequest(request, [this, promise, operation, saveAfter](const std::shared_ptr<SysEx2Message>& reply) {
        // Only a valid Ack with error code 0 counts: an Ack with error code 3 gives false and an
        // ERROR line.
        const bool accepted = reply->valid && reply->opcode == SXType::Ack && reply->errorCode == 0;
        if (!accepted)
        {
            defaultLogger.with("response type", reply->opcode)
                .with("error code", static_cast<int>(reply->errorCode))
                .errorLine(std::string(operation) + " was refused by the interface");
        }
        // The future is settled before SaveGlobal is queued, so the caller does not wait on the
        // save.
        promise->set_value(accepted);
        if (saveAfter)
            SaveGlobal();
    });
    return future;
}

std::shared_ptr<SysEx2Message> SysEx2Device::makeCommand(uint16_t commandId, std::vector<uint8_t> data)
{
    auto message = std::make_shared<SysEx2Message>();
    message->opcode = SXType::SetCmdVal;
    message->dataType = DataType::DataTypeNull;
    auto block = std::make_shared<DataBlockCmdVal>();
    block->cmdVals[0] = CmdValEntry{commandId, std::move(data)};
    message->blocks[DataBlockCmdVal::blockType] = block;
    return message;
}

std::shared_ptr<SysEx2Message> SysEx2Device::makeHardwareRequest(int opcode, SXHardwareInfo::HWPortType kind, unsigned char index,
                                                                 unsigned char subIndex)
{
    auto message = std::make_shared<SysEx2Message>();
    message->opcode = opcode;
    message->dataType = DataType::HardwareInfo;
    auto arguments = std::make_shared<DataBlockArgVal>();
    // Masking keeps each argument a 7-bit data byte: index 130 goes out as 2.
    arguments->args[3] = static_cast<uint8_t>(kind & 0x7F);
    arguments->args[4] = static_cast<uint8_t>(index & 0x7F);
    // A sub-index of 0 leaves argument 8 out entirely.
    if (subIndex != 0)
        arguments->args[8] = static_cast<uint8_t>(subIndex & 0x7F);
    message->blocks[DataBlockArgVal::blockType] = arguments;
    return message;
}

void SysEx2Device::logWrongResponse(const char* operation, int opcode)
{
    defaultLogger.with("response type", opcode)
        .errorLine(std::string(operation) + " get a response with wrong response type");
}

} // namespace Corvane
