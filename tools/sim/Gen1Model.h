#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Corvane::Sim
{

// One MIDI port of a simulated first-generation interface: what its port
// information and detail replies carry, its name and its route.
struct Gen1Port
{
    int detailType = 2; // 1 always connected, 2 jack, 3 USB host, 4 Ethernet
    uint8_t connectFlag = 0;
    bool reserved = false;
    uint8_t hostDevice = 0;
    uint8_t hostPort = 0;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::string vendorName;
    std::string productName;
    uint32_t ethPortNumber = 0;
    uint8_t ethConnectFlag = 0;
    std::string ethString;
    std::vector<uint8_t> jackBytes{0, 0, 0, 0};
    uint8_t portInfoByte3 = 0;
    uint8_t portInfoByte8 = 0;
    uint8_t portInfoByte9 = 0;
    std::string name;
    std::set<int> route;
};

// A MIDI device plugged into one USB-host port of the interface.
struct Gen1HostDevice
{
    uint8_t detailByte2 = 0;
    uint8_t portCountIn = 0;
    uint8_t portCountOut = 0;
    uint32_t vendorId = 0;
    uint32_t productId = 0;
    std::string vendorName;
    std::string productName;
};

// How the simulated interface answers one command.
enum class ReplyMode
{
    normal, // the reply the protocol gives
    silent, // no reply at all
    late,   // the normal reply, after lateDelay
    error,  // an acknowledgement with errorCode instead of the reply
    shortReply, // the normal reply cut to shortLength payload bytes
};

struct ReplyBehaviour
{
    ReplyMode mode = ReplyMode::normal;
    std::chrono::milliseconds lateDelay{700};
    uint8_t errorCode = 2;
    std::size_t shortLength = 1;
};

// The settings and identity of one simulated first-generation interface.
// Tests set it up before the device talks to it and read it back to check
// what a write changed. Guarded by `mutex` while the responder runs.
struct Gen1Model
{
    // Header of every reply.
    uint16_t productId = 0x0123;
    uint64_t serialNo = 0xABCD;

    std::string productName = "Simulated MIDI Interface";
    std::string modelText = "unit-hi";
    std::string serialText = "0000ABCD";
    std::string firmwareVersion = "1.2.3";
    std::string hardwareVersion = "2.1";
    std::string deviceName = "Studio A";
    uint8_t modeByte = 1; // 1 application; anything else bootloader

    // MIDI information (reply 0x21) besides the port count.
    uint16_t devPortId = 7;
    uint8_t midiInfoByte5 = 2;
    uint8_t midiInfoByte6 = 0;
    uint8_t midiInfoByte7 = 0;
    uint8_t midiInfoByte8 = 0;
    uint8_t midiInfoByte9 = 4;
    uint8_t midiInfoByte11 = 0;

    // Ports 1..N; the port count is the size of this table.
    std::map<int, Gen1Port> ports;
    // USB-host ports 1..M with what is plugged in.
    std::map<int, Gen1HostDevice> hostDevices;

    // Per request command byte (nn of 40 nn), how to answer; others normal.
    std::map<uint8_t, ReplyBehaviour> behaviours;
    // Requests seen, in order: command byte and payload.
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> requests;

    std::mutex mutex;

    // A table of `count` plain jack ports named "Port 1" .. "Port N".
    void addJackPorts(int count);
};

} // namespace Corvane::Sim
