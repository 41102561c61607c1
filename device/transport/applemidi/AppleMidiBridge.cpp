/*
 * Connects an AppleMIDI session engine to a caller that owns the sockets. Outgoing datagrams leave
 * through args.sendDatagram, and incoming ones arrive through receiveDatagram, as text, or
 * receiveDatagramFrom, as a parsed address on a borrowed buffer. The engine reports each command
 * once, with any running status; deliver passes it through a System Exclusive reassembler to
 * onMidiReceived. Construction starts the engine and invites the remote peer, and destruction ends
 * the session with every participant still held. The engine only acts inside receiveDatagram,
 * receiveDatagramFrom or poll.
 */
#include "device/transport/applemidi/AppleMidiBridge.h"

#include "device/sysex/Logger.h"
#include "device/transport/applemidi/AppleMidiSession.h"
#include "device/transport/applemidi/RtpMidiSysExReassembler.h"
#include "device/transport/applemidi/UdpConnection.h"

#include <atomic>
#include <stdexcept>

namespace Corvane
{

namespace
{

// The SSRC of each bridge: the first of the process gets 11.
std::atomic<int32_t> bridgeCounter{10};

const char* exceptionName(appleMidi::Exception code)
{
    using appleMidi::Exception;
    switch (code)
    {
        case Exception::BadControlPacket: return "bad control packet";
        case Exception::BadDataPacket: return "bad data packet";
        case Exception::SessionFull: return "session full";
        case Exception::UnknownSsrc: return "unknown SSRC";
        case Exception::IncomingSyncLost: return "incoming participant silent";
        case Exception::SyncUnanswered: return "synchronisation unanswered";
        case Exception::InvitationUnanswered: return "invitation unanswered";
        case Exception::FeedbackAhead: return "feedback ahead of sent packets";
        case Exception::PacketsLost: return "packets lost";
    }
    return "unknown";
}

class AppleMidiBridgeImpl final : public AppleMidiBridge
{
public:
    // The initializers run in declaration order: args is filled before sender() and
    // engineCallbacks() capture this, and control and data exist before the engine takes them. The
    // data port is the control port plus one, so 5004 gives 5005, and the cast turns 65535 into 0.
    AppleMidiBridgeImpl(const CreateArgs& createArgs, appleMidi::Clock& clock)
        : args(createArgs),
          ssrc(static_cast<uint32_t>(++bridgeCounter)),
          remote(parseIpv4Octets(args.remoteAddress)),
          control(remote, args.remotePort, PortType::Control, sender()),
          data(remote, static_cast<uint16_t>(args.remotePort + 1), PortType::Data, sender()),
          engine(ssrc, args.sessionName, control, data, clock, engineCallbacks())
    {
        engine.begin();
        engine.addOutgoingParticipant(remote, args.remotePort);
    }

    ~AppleMidiBridgeImpl() override
    {
        // Participants are always ended and removed at index 0 until none remain. Any exception
        // breaks the loop, so the destructor never throws and never retries a failing participant
        // forever.
        while (engine.participantCount() > 0)
        {
            try
            {
                engine.sendEndSession(0);
                engine.removeParticipant(0);
            }
            catch (const std::exception& e)
            {
                defaultLogger.with("what", e.what()).warnLine("RTP-MIDI sendEndSession threw during teardown");
                break;
            }
            catch (...)
            {
                defaultLogger.warnLine("RTP-MIDI sendEndSession threw (unknown) during teardown");
                break;
            }
        }
    }

    bool sendMidi(const std::vector<uint8_t>& message) override
    {
        return engine.sendMidi(message);
    }

    // Matches the remote by address text only and ignores the port. service() runs before
    // returning, so callbacks fire on the caller's thread. The result is always true.
    bool receiveDatagram(const std::string& address, uint16_t port, PortType type, const uint8_t* bytes,
                         size_t size) override
    {
        // Only the remote interface is heard; an empty datagram carries nothing.
        if (address != control.remoteAddressText() || size == 0 || bytes == nullptr)
            return true;
        (type == PortType::Control ? control : data).enqueue(address, port, bytes, size);
        engine.service();
        return true;
    }

    bool receiveDatagramFrom(const appleMidi::IpAddress& address, uint16_t port, PortType type, const uint8_t* bytes,
                             size_t size) override
    {
        // Compares the parsed address directly, which avoids building text for each datagram.
        if (address != remote || size == 0 || bytes == nullptr)
            return true;
        // The step reads the datagram where it lies; whatever it leaves
        // unread is copied before the owner's buffer is reused.
        UdpConnection& connection = type == PortType::Control ? control : data;
        connection.enqueueBorrowed(address, port, bytes, size);
        // The guard is declared after the enqueue and before service(), so keepUnread also runs
        // when service() throws. The borrowed bytes are then never used after this returns.
        struct KeepUnread
        {
            UdpConnection& connection;
            ~KeepUnread() { connection.keepUnread(); }
        } keep{connection};
        engine.service();
        return true;
    }

    void poll() override
    {
        // Lets the engine act when no datagrams arrive.
        engine.service();
    }

private:
    UdpConnection::SendFunction sender()
    {
        return [this](const std::string& address, uint16_t port, PortType type, const std::vector<uint8_t>& bytes) {
            args.sendDatagram(address, port, type, bytes);
        };
    }

    appleMidi::SessionCallbacks engineCallbacks()
    {
        appleMidi::SessionCallbacks callbacks;
        callbacks.onParticipantConnected = [this](const uint32_t& peer, const char* name) {
            defaultLogger.with("ssrc", peer).with("name", std::string(name ? name : "")).infoLine("RTP-MIDI session connected");
            args.onConnected();
        };
        callbacks.onParticipantDisconnected = [this](const uint32_t& peer) {
            defaultLogger.with("ssrc", peer).infoLine("RTP-MIDI session disconnected");
            args.onDisconnected();
        };
        // One call per command: a command that carries its own status is
        // handed on as it lies; only one sent under running status is copied
        // to put that status in front.
        callbacks.onCommand = [this](const uint32_t&, uint8_t runningStatus, std::span<const uint8_t> bytes) {
            // For example, running status 0x90 with bytes {0x3C, 0x40} becomes {0x90, 0x3C, 0x40}
            // in receivedCommand. A zero status sends the engine's span on directly.
            if (runningStatus == 0)
            {
                deliver(bytes);
                return;
            }
            receivedCommand.assign(1, runningStatus);
            receivedCommand.insert(receivedCommand.end(), bytes.begin(), bytes.end());
            deliver(receivedCommand);
        };
        callbacks.onError = [this](const uint32_t&, const appleMidi::Exception& code, int value) {
            logf(LogLevel::DEBUG, "AppleMIDI session to {}:{}: {} ({})", control.remoteAddressText(), args.remotePort,
                 exceptionName(code), value);
        };
        return callbacks;
    }

    // Takes a span, so it can read either the engine's bytes or receivedCommand without a copy.
    // Only a Message result reaches onMidiReceived, Dropped is logged, and any other result
    // delivers nothing yet.
    void deliver(std::span<const uint8_t> command)
    {
        using Result = appleMidi::RtpMidiSysExReassembler::Result;
        const Result result = reassembler.push(command, message);
        if (result == Result::Message)
            args.onMidiReceived(message);
        else if (result == Result::Dropped)
            logf(LogLevel::DEBUG, "AppleMIDI session to {}:{}: dropped an incomplete System Exclusive segment",
                 control.remoteAddressText(), args.remotePort);
    }

    // message is reused as the reassembler's output, and receivedCommand only holds commands
    // rebuilt under running status.
    CreateArgs args;
    uint32_t ssrc;
    appleMidi::IpAddress remote;
    UdpConnection control;
    UdpConnection data;
    appleMidi::AppleMIDISession engine;
    appleMidi::RtpMidiSysExReassembler reassembler;
    std::vector<uint8_t> receivedCommand;
    std::vector<uint8_t> message;
};

} // namespace

std::unique_ptr<AppleMidiBridge> AppleMidiBridge::create(const CreateArgs& args)
{
    return create(args, appleMidi::DefaultPlatform::instance());
}

std::unique_ptr<AppleMidiBridge> AppleMidiBridge::create(const CreateArgs& args, appleMidi::Clock& clock)
{
    // Each check throws std::runtime_error before anything is built or sent. The address is only
    // checked for being non-empty.
    if (args.sessionName.empty())
        throw std::runtime_error("[AppleMidiBridge::create] missing session name");
    if (args.remoteAddress.empty())
        throw std::runtime_error("[AppleMidiBridge::create] missing remote ip");
    if (args.remotePort == 0)
        throw std::runtime_error("[AppleMidiBridge::create] missing port");
    if (!args.onMidiReceived || !args.onConnected || !args.onDisconnected || !args.sendDatagram)
        throw std::runtime_error("[AppleMidiBridge::create] missing callbacks");
    return std::make_unique<AppleMidiBridgeImpl>(args, clock);
}

} // namespace Corvane
