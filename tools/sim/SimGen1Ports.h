#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Corvane::Sim
{

// The filter record of one side of a port.
struct Gen1Filter
{
    uint16_t systemFilters = 0;
    std::vector<uint8_t> channelFilters = std::vector<uint8_t>(16, 0);
    std::vector<uint8_t> entries; // 5 bytes an entry
};

// The remap record of one side of a port: kinds and target - 1 per channel.
struct Gen1Remap
{
    std::vector<uint8_t> channelRemaps = std::vector<uint8_t>(32, 0);
    std::vector<uint8_t> entries; // 6 bytes an entry
};

// The RTP-MIDI connection parameters a port keeps, and the connection it
// reports.
struct Gen1RtpParm
{
    uint8_t settingA = 0;
    uint8_t settingB = 0;
    uint8_t sessionFlags = 0;
    uint32_t ipAddress = 0;
    uint32_t ethPortNumber = 0;
    std::string sessionName;
};

struct Gen1RtpDetail
{
    uint32_t ipAddress = 0;
    uint32_t ethPortNumber = 0;
    std::string sessionName;
};

// The Ethernet port's settings.
struct Gen1Ethernet
{
    bool dynamicAddressing = true;
    uint32_t staticIp[3] = {0xC0A8010A, 0xFFFFFF00, 0xC0A80101}; // 192.168.1.10, 255.255.255.0, 192.168.1.1
    uint32_t currentIp[3] = {0x0A000005, 0xFF000000, 0x0A000001};
    std::string fixedText = "001D7E010203"; // twelve characters
    std::string name = "Sim Ethernet";
};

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
    Gen1Filter filters[2]; // input side, output side
    Gen1Remap remaps[2];
    Gen1RtpParm rtpParm;
    Gen1RtpDetail rtpDetail;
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

    Gen1Ethernet ethernet;
    // SaveRestore codes received (1 save, 2 restore, 3 erase), in order.
    std::vector<uint8_t> saveRestoreCodes;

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

struct SimState;

// The first-generation MIDI rows (ports, routes, details) and setting rows
// (filters, remaps, Ethernet, RTP-MIDI, save/restore) of the command table,
// with a table of eight jack ports. Installed after installGen1Defaults.
void installGen1PortDefaults(SimState& state);
void installGen1SettingDefaults(SimState& state);

} // namespace Corvane::Sim
