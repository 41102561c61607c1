/*
 * Puts a simulated interface on the loopback network. It announces the interface by multicast DNS
 * and accepts sessions on two UDP port pairs, one for configuration and one advertised. MIDI from
 * configuration sessions goes to SimulatedInterface::receive. The interface's replies come back
 * through the wire installed by start into deliverReply, and from there out through the
 * configuration listener. Everything that exists while running lives in one Runtime whose
 * io_context runs on its own thread. Its handlers and the public getters share one mutex, while a
 * separate lifecycle mutex orders start against stop.
 */
#include "tools/sim/SimNetworkPresence.h"

#include "device/sysex/Logger.h"
#include "tools/sim/SimGenerationFilter.h"
#include "tools/sim/SimSessionListener.h"
#include "tools/sim/SimulatedInterface.h"

#include <asio.hpp>
#include <fmt/format.h>

#include <array>
#include <random>
#include <stdexcept>
#include <thread>

#if defined(__linux__)
#include <netinet/in.h>
#endif

namespace Corvane::Sim
{
namespace
{

constexpr std::size_t mdnsBufferSize = 9000;
constexpr std::size_t maxLabelLength = 63;

asio::ip::address_v4 loopbackAddress(const std::string& text, const char* what)
{
    asio::error_code error;
    const auto address = asio::ip::make_address_v4(text, error);
    if (error || address.to_bytes()[0] != 127)
        throw std::invalid_argument(fmt::format("{} \"{}\" must be an IPv4 address in 127.0.0.0/8", what, text));
    return address;
}

// The serial is written as at least eight uppercase hex digits: 0x1A2B gives "00001A2B".
std::string serialText(uint64_t serialNo)
{
    return fmt::format("{:08X}", serialNo);
}

// The records a presence announces, with every default filled in.
SimServiceRecords recordsFor(const SimNetworkSettings& settings, const SimState& state, uint16_t sessionPort)
{
    // Any setting left empty is derived from the interface state, and the given session port is
    // used as is.
    SimServiceRecords records;
    records.instanceName = settings.instanceName;
    if (records.instanceName.empty())
    {
        records.instanceName = state.modelText + " " + serialText(state.serialNo);
        // The derived instance name must be one DNS label, so dots become '-' and the text is cut
        // at 63 bytes.
        for (char& c : records.instanceName)
            if (c == '.')
                c = '-';
        if (records.instanceName.size() > maxLabelLength)
            records.instanceName.resize(maxLabelLength);
    }
    records.hostName = settings.hostName;
    if (records.hostName.empty())
    {
        records.hostName = "sim-" + settings.address + ".local.";
        for (std::size_t i = 0; i + 7 < records.hostName.size(); ++i)
            if (records.hostName[i] == '.')
                records.hostName[i] = '-';
    }
    records.address = settings.address;
    records.sessionPort = sessionPort;
    records.text = settings.text;
    if (records.text.empty())
        records.text = {{"f", state.modelText}, {"s", serialText(state.serialNo)}};
    records.ttl = settings.ttl;
    return records;
}

// Each receiving socket gets its own buffer and sender endpoint, so the four session reads never
// share memory.
struct Receive
{
    std::array<uint8_t, SimNetworkPresence::maxDatagramSize> buffer{};
    asio::ip::udp::endpoint from;
};

} // namespace

// The two sockets of one session port pair and the sessions on them.
struct SimNetworkPresence::PortPair
{
    explicit PortPair(asio::io_context& io) : control(io), data(io) {}

    // Chooses the control socket for Control and the data socket for any other port type.
    asio::ip::udp::socket& socket(PortType type) { return type == PortType::Control ? control : data; }

    asio::ip::udp::socket control;
    asio::ip::udp::socket data;
    Receive controlReceive;
    Receive dataReceive;
    std::unique_ptr<SimSessionListener> listener;
};

// Everything that exists only while the presence is started: the I/O
// context with its sockets, timers and thread, and the sessions. Destroyed
// after its thread has ended, so no completion outlives it.
struct SimNetworkPresence::Runtime
{
    asio::io_context io;
    asio::ip::udp::socket mdns{io};
    asio::ip::udp::endpoint groupEndpoint;
    std::array<uint8_t, mdnsBufferSize> mdnsBuffer{};
    asio::ip::udp::endpoint mdnsFrom;
    PortPair config{io};
    PortPair session{io};
    asio::steady_timer pollTimer{io};
    asio::steady_timer announceTimer{io};
    bool running = false; // under the presence's mutex
    std::thread thread;
};

// Validates all network settings up front and throws std::invalid_argument, so a bad setting fails
// at construction. Port 0 is allowed and means any free pair. 65535 is refused because the data
// port is the control port plus one.
SimMdnsResponder SimNetworkPresence::responderFor(const SimNetworkSettings& settings, const SimulatedInterface& sim)
{
    loopbackAddress(settings.address, "simulated interface address");
    loopbackAddress(settings.multicastInterface, "multicast interface");
    asio::error_code error;
    const auto group = asio::ip::make_address_v4(settings.group.address, error);
    if (error || !group.is_multicast() || settings.group.port == 0)
        throw std::invalid_argument(
            fmt::format("\"{}:{}\" is no multicast group", settings.group.address, settings.group.port));
    if (settings.configPort == 65535 || settings.sessionPort == 65535)
        throw std::invalid_argument("a session port needs the next port free for its data");
    return SimMdnsResponder(recordsFor(settings, sim.snapshot(), settings.sessionPort));
}

SimNetworkPresence::SimNetworkPresence(SimulatedInterface& sim, SimNetworkSettings settings)
    : sim(sim),
      config(std::move(settings)),
      responder(responderFor(config, sim)),
      boundConfigPort(config.configPort),
      boundSessionPort(config.sessionPort)
{
    // The filter is added once per presence, when it is constructed, and stays while start and
    // stop repeat.
    sim.addResponder(makeGenerationFilter(config.generation));
}

std::unique_ptr<SimNetworkPresence> SimNetworkPresence::startOnFreeLoopbackAddress(SimulatedInterface& sim,
                                                                                   SimNetworkSettings settings,
                                                                                   int attempts)
{
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<uint32_t> host(2, (1u << 22) - 2);
    const auto pick = [&] { return asio::ip::address_v4((127u << 24) | (64u << 16) | host(random)).to_string(); };
    // Any address given in the settings is replaced by a random pick.
    settings.address = pick();
    auto presence = std::make_unique<SimNetworkPresence>(sim, settings);
    std::string lastError = "no attempt made";
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        try
        {
            // A failed start leaves the presence stopped, so start can be tried again with another
            // address.
            presence->start();
            return presence;
        }
        catch (const GroupUnavailable&)
        {
            // Joining the group depends on the multicast interface and not on the simulated
            // address, so a new address would not help.
            throw;
        }
        catch (const std::runtime_error& e)
        {
            lastError = e.what();
        }
        // The host name follows the address unless one was given.
        std::lock_guard<std::mutex> guard(presence->mutex);
        presence->config.address = pick();
        presence->responder = responderFor(presence->config, sim);
        presence->boundConfigPort = presence->config.configPort;
        presence->boundSessionPort = presence->config.sessionPort;
    }
    // With attempts at zero or below, nothing is tried and this error still reports "no attempt
    // made".
    throw std::runtime_error("simulated interface: no free loopback address found; last error: " + lastError);
}

SimNetworkPresence::~SimNetworkPresence()
{
    // Sends the goodbye and joins the network thread if still running. Otherwise it does nothing.
    stop();
}

namespace
{

// Binds the control and data sockets of a pair to (address, port) and
// (address, port + 1); port 0 takes the first free adjacent pair.
uint16_t bindPair(asio::ip::udp::socket& control, asio::ip::udp::socket& data, const asio::ip::address_v4& address,
                  uint16_t wanted, const char* what)
{
    // Only a request for port 0 retries, because each try lets the system choose another control
    // port. A fixed port that fails throws on the first attempt.
    for (int attempt = 0; attempt < SimNetworkPresence::bindAttempts; ++attempt)
    {
        asio::error_code error;
        control.open(asio::ip::udp::v4(), error);
        if (!error)
            control.bind(asio::ip::udp::endpoint(address, wanted), error);
        // The port comes from the bound socket, so port 0 yields the port the system chose.
        // Control port 65535 leaves no port for data and counts as a failure.
        const uint16_t port = error ? 0 : control.local_endpoint().port();
        if (!error && port < 65535)
        {
            data.open(asio::ip::udp::v4(), error);
            if (!error)
                data.bind(asio::ip::udp::endpoint(address, static_cast<uint16_t>(port + 1)), error);
            if (!error)
                return port;
        }
        // Both sockets are closed before a retry so the next open starts clean. A port pair is
        // never left half bound.
        asio::error_code ignored;
        data.close(ignored);
        control.close(ignored);
        if (wanted != 0)
            throw std::runtime_error(fmt::format("simulated interface: cannot open its {} ports {} and {} on {}: {}",
                                                 what, wanted, wanted + 1, address.to_string(),
                                                 error ? error.message() : "no port after it"));
    }
    throw std::runtime_error(
        fmt::format("simulated interface: no two adjacent free UDP ports for its {} on {}", what, address.to_string()));
}

// Uses the throwing asio calls, so any failure arrives as std::system_error. open turns that into
// GroupUnavailable.
void openMulticast(asio::ip::udp::socket& socket, const MdnsGroup& group, const asio::ip::address_v4& interface)
{
    const auto groupAddress = asio::ip::make_address_v4(group.address);
    socket.open(asio::ip::udp::v4());
    // Address reuse lets several sockets bind the group port on one computer, such as several
    // presences or another responder.
    socket.set_option(asio::socket_base::reuse_address(true));
    socket.set_option(asio::ip::multicast::outbound_interface(interface));
    // Loopback delivery lets processes on the same computer hear the announcements. Hops 1 keeps
    // the datagrams on the local link.
    socket.set_option(asio::ip::multicast::enable_loopback(true));
    socket.set_option(asio::ip::multicast::hops(1));
    socket.bind(asio::ip::udp::endpoint(asio::ip::address_v4::any(), group.port));
#if defined(__linux__) && defined(IP_MULTICAST_ALL)
    // Only the group joined here, on loopback: not what other programs
    // joined on the computer's real interfaces.
    const int off = 0;
    ::setsockopt(socket.native_handle(), IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
#endif
    // The group is joined only on the given loopback interface, after binding to the wildcard
    // address on the group port.
    socket.set_option(asio::ip::multicast::join_group(groupAddress, interface));
}

} // namespace

void SimNetworkPresence::start()
{
    // The lifecycle mutex keeps a start and a stop from interleaving. A second start while running
    // returns at once.
    std::lock_guard<std::mutex> guard(lifecycle);
    if (isRunning())
        return;
    // The wire goes in first, so that no reply can come before it; until the
    // sockets are open it drops what it is given.
    sim.setWire([this](const std::vector<uint8_t>& bytes) { deliverReply(bytes); });
    try
    {
        open();
    }
    catch (...)
    {
        // After a failed open the wire is removed again, so replies are not handed to a presence
        // without sockets.
        sim.setWire(nullptr);
        throw;
    }
}

void SimNetworkPresence::open()
{
    // Holding the mutex for all of open keeps handlers that the new thread may already run waiting
    // until setup is complete.
    std::lock_guard<std::mutex> lock(mutex);
    auto rt = std::make_unique<Runtime>();
    Runtime* r = rt.get();
    const auto address = loopbackAddress(config.address, "simulated interface address");
    const auto interface = loopbackAddress(config.multicastInterface, "multicast interface");

    try
    {
        // The group is joined before any port is bound, so a GroupUnavailable failure leaves no
        // session ports taken.
        openMulticast(r->mdns, config.group, interface);
    }
    catch (const std::system_error& e)
    {
        throw GroupUnavailable(fmt::format("simulated interface: cannot join multicast DNS group {}:{} on {}: {}",
                                           config.group.address, config.group.port, config.multicastInterface,
                                           e.what()));
    }
    r->groupEndpoint = asio::ip::udp::endpoint(asio::ip::make_address_v4(config.group.address), config.group.port);
    // The ports actually bound are kept, so a start after stop reopens the same numbers even when
    // port 0 was configured.
    const uint16_t configPort = bindPair(r->config.control, r->config.data, address, boundConfigPort, "configuration");
    const uint16_t sessionPort = bindPair(r->session.control, r->session.data, address, boundSessionPort, "session");
    boundConfigPort = configPort;
    boundSessionPort = sessionPort;
    // When the session port was chosen at bind time, the responder is rebuilt so that the SRV
    // record advertises the real port.
    if (responder.records().sessionPort != sessionPort)
    {
        auto records = responder.records();
        records.sessionPort = sessionPort;
        responder = SimMdnsResponder(records);
    }

    // Every call below runs on this presence's thread under its mutex, or
    // under the mutex from stop and deliverReply.
    auto sender = [](PortPair& pair) {
        return [&pair](const std::string& to, uint16_t port, PortType type, const std::vector<uint8_t>& bytes) {
            asio::error_code error;
            pair.socket(type).send_to(asio::buffer(bytes), asio::ip::udp::endpoint(asio::ip::make_address_v4(to, error), port),
                                      0, error);
            if (error)
                logf(LogLevel::DEBUG, "simulated interface: datagram to {}:{} not sent: {}", to, port, error.message());
        };
    };
    SimSessionListener::Callbacks configCallbacks;
    configCallbacks.sendDatagram = sender(r->config);
    configCallbacks.onMidiReceived = [this](const std::vector<uint8_t>& message) { sim.receive(message); };
    // Records the session count and wakes waitForConfigSessions. The callback runs under the
    // mutex, like the other listener calls.
    configCallbacks.onSessionsChanged = [this](std::size_t count) {
        established = count;
        changed.notify_all();
    };
    r->config.listener = std::make_unique<SimSessionListener>(responder.records().instanceName, configCallbacks,
                                                              config.maxSessions);
    SimSessionListener::Callbacks sessionCallbacks;
    sessionCallbacks.sendDatagram = sender(r->session);
    // MIDI on the advertised session is only logged and never reaches the interface.
    sessionCallbacks.onMidiReceived = [](const std::vector<uint8_t>& message) {
        logf(LogLevel::DEBUG, "simulated interface: {} MIDI bytes on its advertised session, not for configuration",
             message.size());
    };
    r->session.listener = std::make_unique<SimSessionListener>(responder.records().instanceName, sessionCallbacks,
                                                               config.maxSessions);

    // running must be true before the reads are started, because each completion returns early
    // when it is false.
    r->running = true;
    receiveSession(*r, r->config, PortType::Control);
    receiveSession(*r, r->config, PortType::Data);
    receiveSession(*r, r->session, PortType::Control);
    receiveSession(*r, r->session, PortType::Data);
    receiveMdns(*r);
    schedulePoll(*r);

    auto announce = [this, r] {
        asio::error_code error;
        r->mdns.send_to(asio::buffer(responder.announcement()), r->groupEndpoint, 0, error);
        if (error)
            defaultLogger.with("error", error.message()).warnLine("simulated interface: announcement not sent");
    };
    // The first announcement goes out at once and one more follows after reannounceDelay. After
    // that the records are sent only in answer to queries.
    announce();
    r->announceTimer.expires_after(reannounceDelay);
    r->announceTimer.async_wait([this, r, announce](const asio::error_code& error) {
        std::lock_guard<std::mutex> guard(mutex);
        if (r->running && !error)
            announce();
    });

    // Handlers hold the raw Runtime pointer, which stays valid after ownership moves into runtime
    // below. The thread starts before that move, but its handlers block on the mutex that open
    // still holds.
    r->thread = std::thread([r] {
        // A completion that throws must not end the thread: the interface
        // would go deaf while it still looks present.
        for (;;)
        {
            try
            {
                // run returns once stop has called io.stop or no work is left, and that return
                // ends the thread.
                r->io.run();
                return;
            }
            catch (const std::exception& e)
            {
                defaultLogger.with("error", e.what()).warnLine("simulated interface: network completion failed");
            }
        }
    });
    // runtime is set last, so isRunning reports true only after everything above has succeeded. On
    // an earlier throw, rt is destroyed together with its open sockets.
    runtime = std::move(rt);
    defaultLogger.with("name", responder.records().instanceName)
        .with("address", config.address)
        .with("configPort", static_cast<int>(configPort))
        .with("sessionPort", static_cast<int>(sessionPort))
        .with("generation", config.generation)
        .infoLine("simulated interface on the network");
}

// Starts one read on the chosen socket. Each completion hands the datagram to the pair's listener
// and starts the next read. An aborted read, or a stopped runtime, ends the loop.
void SimNetworkPresence::receiveSession(Runtime& r, PortPair& pair, PortType type)
{
    Receive& state = type == PortType::Control ? pair.controlReceive : pair.dataReceive;
    pair.socket(type).async_receive_from(
        asio::buffer(state.buffer), state.from, [this, &r, &pair, type, &state](const asio::error_code& error, std::size_t size) {
            std::lock_guard<std::mutex> guard(mutex);
            if (!r.running || error == asio::error::operation_aborted)
                return;
            // Other receive errors and empty datagrams are skipped, but the loop goes on.
            if (!error && size > 0)
                pair.listener->receiveDatagram(state.from.address().to_string(), state.from.port(), type,
                                               state.buffer.data(), size);
            receiveSession(r, pair, type);
        });
}

// Reads multicast-DNS datagrams one at a time. Each reply goes to the group endpoint rather than
// to the sender.
void SimNetworkPresence::receiveMdns(Runtime& r)
{
    r.mdns.async_receive_from(asio::buffer(r.mdnsBuffer), r.mdnsFrom, [this, &r](const asio::error_code& error, std::size_t size) {
        std::lock_guard<std::mutex> guard(mutex);
        if (!r.running || error == asio::error::operation_aborted)
            return;
        if (!error)
        {
            // Only the size bytes received are copied, not the whole 9000-byte buffer.
            const std::vector<uint8_t> datagram(r.mdnsBuffer.begin(), r.mdnsBuffer.begin() + static_cast<std::ptrdiff_t>(size));
            if (auto answer = responder.answerTo(datagram))
            {
                asio::error_code sendError;
                r.mdns.send_to(asio::buffer(*answer), r.groupEndpoint, 0, sendError);
                // answered counts only replies that were sent. Waiters are woken either way.
                if (!sendError)
                    ++answered;
                changed.notify_all();
            }
        }
        receiveMdns(r);
    });
}

// Every pollInterval both listeners are polled. Any timer error, including the cancel in stop,
// ends the cycle.
void SimNetworkPresence::schedulePoll(Runtime& r)
{
    r.pollTimer.expires_after(pollInterval);
    r.pollTimer.async_wait([this, &r](const asio::error_code& error) {
        std::lock_guard<std::mutex> guard(mutex);
        if (!r.running || error)
            return;
        r.config.listener->poll();
        r.session.listener->poll();
        schedulePoll(r);
    });
}

void SimNetworkPresence::stop()
{
    std::lock_guard<std::mutex> lifecycleGuard(lifecycle);
    if (!isRunning())
        return;
    // From here on the interface's replies reach nobody; a reply being
    // handed over finishes first.
    sim.setWire(nullptr);

    std::unique_ptr<Runtime> rt;
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (!runtime)
            return;
        rt = std::move(runtime);
        // Pending handlers see running false and return without re-arming. Closing the sockets
        // completes their reads with operation_aborted.
        rt->running = false;
        rt->config.listener->endAll();
        rt->session.listener->endAll();
        asio::error_code error;
        // The goodbye is sent before the mDNS socket closes below, so other hosts drop the records
        // at once.
        rt->mdns.send_to(asio::buffer(responder.goodbye()), rt->groupEndpoint, 0, error);
        if (error)
            defaultLogger.with("error", error.message()).warnLine("simulated interface: goodbye not sent");
        rt->pollTimer.cancel();
        rt->announceTimer.cancel();
        for (auto* socket : {&rt->mdns, &rt->config.control, &rt->config.data, &rt->session.control, &rt->session.data})
            socket->close(error);
        // The session count is reset here because ending the sessions above may not report it.
        established = 0;
    }
    // Notifying, stopping and joining happen after the mutex is released. Handlers lock it, so
    // joining while holding it could wait forever.
    changed.notify_all();
    // rt is destroyed at the end of this function, only after the join, so no handler can run
    // against a freed Runtime.
    rt->io.stop();
    if (rt->thread.joinable())
        rt->thread.join();
    defaultLogger.with("name", responder.records().instanceName)
        .with("address", config.address)
        .infoLine("simulated interface left the network");
}

bool SimNetworkPresence::isRunning() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return runtime != nullptr;
}

SimServiceRecords SimNetworkPresence::records() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return responder.records();
}

uint16_t SimNetworkPresence::configPort() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return boundConfigPort;
}

uint16_t SimNetworkPresence::sessionPort() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return boundSessionPort;
}

std::size_t SimNetworkPresence::configSessions() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return established;
}

// Waits until at least count configuration sessions exist or the deadline passes, and returns
// whether the count was reached. Session changes, answered queries and stop all wake it.
bool SimNetworkPresence::waitForConfigSessions(std::size_t count, std::chrono::milliseconds deadline) const
{
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, deadline, [&] { return established >= count; });
}

std::size_t SimNetworkPresence::queriesAnswered() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return answered;
}

// The wire given to the simulated interface calls this. Replies are dropped while stopped, and a
// reply that reached no configuration session is logged at debug level.
void SimNetworkPresence::deliverReply(const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::mutex> guard(mutex);
    if (!runtime || !runtime->running)
        return;
    if (runtime->config.listener->sendMidi(bytes) == 0)
        logf(LogLevel::DEBUG, "simulated interface: a reply of {} bytes found no configuration session", bytes.size());
}

std::string nextLoopbackAddress(const std::string& address, unsigned steps)
{
    const auto base = loopbackAddress(address, "address");
    const uint64_t next = static_cast<uint64_t>(base.to_uint()) + steps;
    if ((next >> 24) != 127)
        throw std::invalid_argument(fmt::format("{} addresses from {} on leave 127.0.0.0/8", steps + 1, address));
    return asio::ip::address_v4(static_cast<uint32_t>(next)).to_string();
}

} // namespace Corvane::Sim
