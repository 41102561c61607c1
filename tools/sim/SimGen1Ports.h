#pragma once

#include <cstdint>
#include <map>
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
    uint8_t connectFlag = 1;
    bool reserved = false;
    uint8_t hostDevice = 0;
    uint8_t hostPort = 0;
    uint32_t vendorId = 0;
    uint32_t productId = 0;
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

// The MIDI side of a simulated first-generation interface: its port table,
// what its MIDI information reply reports, and the USB-host devices. Version
// texts and the mode byte can be set raw, to play interfaces that report
// them oddly; unset, the replies are made from the common identity.
struct SimGen1Ports
{
    std::map<int, Gen1Port> ports; // the port count is the size of this table
    std::map<int, Gen1HostDevice> hostDevices;

    uint16_t devPortId = 7;
    uint8_t midiInfoByte5 = 2;
    uint8_t midiInfoByte6 = 0;
    uint8_t midiInfoByte7 = 0;
    uint8_t midiInfoByte8 = 0;
    uint8_t midiInfoByte9 = 4;
    uint8_t midiInfoByte11 = 0;

    std::optional<std::string> firmwareText;
    std::optional<std::string> hardwareText;
    std::optional<uint8_t> modeByte;

    // Replaces the table with `count` jack ports named "Port 1" .. "Port N".
    void setJackPorts(int count)
    {
        ports.clear();
        for (int port = 1; port <= count; ++port)
        {
            Gen1Port entry;
            entry.name = "Port " + std::to_string(port);
            ports[port] = entry;
        }
    }
};

} // namespace Corvane::Sim
