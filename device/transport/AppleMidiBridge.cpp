/*
 * Connects an AppleMIDI session engine to a caller that owns the sockets. Outgoing datagrams leave
 * through args.sendDatagram, and incoming ones are handed in through receiveDatagram. Decoded
 * commands pass through a System Exclusive reassembler before onMidiReceived sees them.
 * Construction starts the engine and invites the remote peer straight away, and destruction ends
 * the session with every participant still held. The engine only acts inside receiveDatagram or
 * poll, so the caller must keep calling one of them.
 */
#include "device/transport/AppleMidiBridge.h"

#include "device/sysex/Logger.h"
#include "device/transport/AppleMidiSession.h"
#include "device/transport/RtpMidiSysExReassembler.h"
#include "device/transport/UdpConnection.h"

#include <atomic>
#include <stdexcept>

namespace Corvane
{

namespace
{

// The SSRC of each bridge: the first of the process gets 11.
std::atomic<int32_t> bridgeCounter{10};

// Maps the engine's error codes to log text. Any code not listed falls through to "unknown".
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
    // The initializers run in declaration order, and that order matters. args is filled before
    // sender() and engineCallbacks() capture this, and control and data exist before the engine
    // takes them. The data port is the control port plus one, so 5004 gives 5005, and the uint16_t
    // cast turns 65535 into 0.
    AppleMidiBridgeImpl(const CreateArgs& createArgs, appleMidi::Clock& clock)
        : args(createArgs),
          ssrc(static_cast<uint32_t>(++bridgeCounter)),
          remote(parseIpv4Octets(args.remoteAddress)),
          control(remote, args.remotePort, PortType::Control, sender()),
          data(remote, static_cast<uint16_t>(args.remotePort + 1), PortType::Data, sender()),
          engine(ssrc, args.sessionName, control, data, clock, engineCallbacks())
    {
        // The engine is begun before the peer is added, so the invitation to the remote goes out
        // from the constructor.
        engine.begin();
        engine.addOutgoingParticipant(remote, args.remotePort);
    }

    ~AppleMidiBridgeImpl() override
    {
        // Participants are always ended and removed at index 0 until none remain. On any exception
        // the loop breaks, so the destructor neither throws nor spins on the same failing
        // participant.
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

    // Datagrams are matched to the remote by address text only; the port is not compared.
    // service() runs at once, so onMidiReceived and the connection callbacks fire on the caller's
    // thread before this returns. The result is true in every case.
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

    void poll() override
    {
        // Lets the engine act when no datagrams arrive.
        engine.service();
    }

private:
    UdpConnection::SendFunction sender()
    {
        // Both connections share this sender, and the PortType argument tells the caller which
        // socket to use.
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
        // These three callbacks build one command at a time in receivedCommand: start clears it,
        // each byte appends, and end hands it to deliver.
        callbacks.onCommandStart = [this](const uint32_t&) { receivedCommand.clear(); };
        callbacks.onCommandByte = [this](const uint32_t&, uint8_t byte) { receivedCommand.push_back(byte); };
        callbacks.onCommandEnd = [this](const uint32_t&) { deliver(); };
        // Engine errors are only logged at debug level and change nothing here.
        callbacks.onError = [this](const uint32_t&, const appleMidi::Exception& code, int value) {
            logf(LogLevel::DEBUG, "AppleMIDI session to {}:{}: {} ({})", control.remoteAddressText(), args.remotePort,
                 exceptionName(code), value);
        };
        return callbacks;
    }

    void deliver()
    {
        using Result = appleMidi::RtpMidiSysExReassembler::Result;
        // message is the reassembler's output buffer. Only a Message result reaches
        // onMidiReceived, a Dropped result is logged, and any other result delivers nothing yet.
        const Result result = reassembler.push(receivedCommand, message);
        if (result == Result::Message)
            args.onMidiReceived(message);
        else if (result == Result::Dropped)
            logf(LogLevel::DEBUG, "AppleMIDI session to {}:{}: dropped an incomplete System Exclusive segment",
                 control.remoteAddressText(), args.remotePort);
    }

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
    // Uses the default platform clock; the two-argument overload lets a different clock be
    // injected.
    return create(args, appleMidi::DefaultPlatform::instance());
}

std::unique_ptr<AppleMidiBridge> AppleMidiBridge::create(const CreateArgs& args, appleMidi::Clock& clock)
{
    // Every check throws std::runtime_error before anything is built or sent. The address is not
    // checked here beyond being non-empty.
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
