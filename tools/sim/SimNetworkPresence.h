#pragma once

#include "device/transport/applemidi/AppleMidiPortType.h"
#include "device/transport/mdns/MdnsSettings.h"
#include "tools/sim/SimMdnsResponder.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Corvane::Sim
{

class SimulatedInterface;

// Where and how one simulated interface lives on the network. Every address
// must lie in 127.0.0.0/8: the simulator sends nothing on any other interface.
struct SimNetworkSettings
{
    // The protocol generation it speaks (1 or 2); requests of the other
    // generation go unanswered.
    int generation = 2;

    // Its own address: sessions are accepted here and the A record names it.
    // Linux routes all of 127.0.0.0/8 to the loopback interface, so every
    // simulated interface can have one of its own (127.0.0.2, 127.0.0.3 ...).
    std::string address = "127.0.0.2";
    // The configuration port (its data port is the next one). The program
    // opens its configuration sessions to 5002; 0 takes any free pair, for
    // tests that run side by side on one address.
    uint16_t configPort = 5002;
    // The RTP-MIDI session it advertises by multicast DNS (SRV); 0 takes any
    // free pair. Sessions are accepted there too, but only the configuration
    // port carries SysEx to the interface.
    uint16_t sessionPort = 5004;

    // Multicast DNS: the group and port, and the interface on which the
    // group is joined and answers leave (the loopback interface).
    MdnsGroup group = MdnsGroup::standard();
    std::string multicastInterface = "127.0.0.1";

    // Empty: "<model text> <serial number>" and "sim-<address with dashes>.local.".
    std::string instanceName;
    std::string hostName;
    // Empty: f = the model text, s = the serial number; both keys mark an
    // interface of the maker to the program.
    std::vector<std::pair<std::string, std::string>> text;
    uint32_t ttl = 120;

    // Hosts beyond this many sessions per port are refused.
    std::size_t maxSessions = 4;
};

// One simulated interface on the network: it answers multicast-DNS queries
// for "_apple-midi._udp.local." with its PTR, SRV, TXT and A records,
// announces itself when it starts and says goodbye (TTL 0) when it stops, and
// accepts AppleMIDI sessions on its configuration port. Every MIDI message
// that arrives in a configuration session goes to the simulated interface;
// everything the interface sends goes back into every established
// configuration session.
//
//   Sim::SimulatedInterface sim;
//   Sim::SimNetworkPresence presence(sim, settings);
//   presence.start();   // found, configured ...
//   presence.stop();    // ... gone; start() brings it back
//
// One thread of its own runs the sockets while it is started. The
// simulated interface must outlive the presence, and only one presence may
// serve it (the presence is its wire).
class SimNetworkPresence
{
public:
    static constexpr auto pollInterval = std::chrono::milliseconds(25);
    // A second announcement follows the first, as RFC 6762 section 8.3 asks,
    // in case the first was lost.
    static constexpr auto reannounceDelay = std::chrono::milliseconds(1000);
    static constexpr std::size_t maxDatagramSize = 8192;
    static constexpr int bindAttempts = 64;

    // The multicast-DNS group's port could not be bound. The group is the
    // caller's choice (the program listens there), so no other address of
    // the presence can help.
    struct GroupUnavailable : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    // Checks the settings (std::invalid_argument) and makes the interface
    // speak the given generation only. Does not start.
    SimNetworkPresence(SimulatedInterface& sim, SimNetworkSettings settings);
    ~SimNetworkPresence();

    // A started presence on a loopback address of its own, chosen at random
    // in 127.64.0.0/10 until one whose ports are free is found (the address
    // in settings is ignored), so that tests and benchmarks that run side by
    // side keep the standard configuration port 5002 and never collide.
    // Throws std::runtime_error when every attempt found its ports taken,
    // and GroupUnavailable at once when the group's port cannot be had.
    static std::unique_ptr<SimNetworkPresence> startOnFreeLoopbackAddress(SimulatedInterface& sim,
                                                                          SimNetworkSettings settings,
                                                                          int attempts = 64);

    SimNetworkPresence(const SimNetworkPresence&) = delete;
    SimNetworkPresence& operator=(const SimNetworkPresence&) = delete;

    // Opens the sockets, announces the interface and serves it. Throws
    // std::runtime_error naming the socket and address that could not be set
    // up, GroupUnavailable for the multicast-DNS socket (the presence then
    // stays stopped). A presence that ran before takes
    // the same ports again. Starting a started presence does nothing.
    void start();
    // Says goodbye by multicast DNS, ends every session (BY) and closes the
    // sockets; returns when its thread has ended. Idempotent.
    void stop();
    bool isRunning() const;

    const SimNetworkSettings& settings() const { return config; }
    // What it announces (the session port as bound once it has started).
    SimServiceRecords records() const;
    // The ports bound (after start; the configured ones before the first start).
    uint16_t configPort() const;
    uint16_t sessionPort() const;

    // Established configuration sessions right now.
    std::size_t configSessions() const;
    // Waits until that many configuration sessions are established, at most
    // until the deadline.
    bool waitForConfigSessions(std::size_t count, std::chrono::milliseconds deadline) const;
    // Multicast-DNS queries answered since construction.
    std::size_t queriesAnswered() const;

private:
    struct PortPair;
    struct Runtime;

    // Opens the sockets and starts the thread, under mutex.
    void open();
    // Completions and timers, all on the presence's thread.
    void receiveSession(Runtime& r, PortPair& pair, PortType type);
    void receiveMdns(Runtime& r);
    void schedulePoll(Runtime& r);
    void deliverReply(const std::vector<uint8_t>& bytes);

    // Checks the settings and derives the records from them.
    static SimMdnsResponder responderFor(const SimNetworkSettings& settings, const SimulatedInterface& sim);

    SimulatedInterface& sim;
    SimNetworkSettings config;
    SimMdnsResponder responder;
    std::mutex lifecycle; // serialises start and stop; taken before mutex
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::unique_ptr<Runtime> runtime; // while started
    uint16_t boundConfigPort;
    uint16_t boundSessionPort;
    std::size_t established = 0;
    std::size_t answered = 0;
};

// "127.0.0.2" + 1 = "127.0.0.3", carrying into the higher bytes; throws
// std::invalid_argument when the result would leave 127.0.0.0/8.
std::string nextLoopbackAddress(const std::string& address, unsigned steps = 1);

} // namespace Corvane::Sim
