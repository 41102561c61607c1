#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Corvane
{

// The records that first-generation replies carry. SysEx1Device inherits
// this holder so that callers name them SysEx1Device::MidiInfo and so on.
// Every field starts at 0, false or empty; a decoder fills only what its
// reply carries.
struct SysEx1Records
{
    // Device-wide MIDI information (reply 0x21).
    struct MidiInfo
    {
        uint16_t portCount = 0;
        uint16_t devPortId = 0;
        uint8_t midiInfoByte5 = 0;
        uint8_t midiInfoByte6 = 0;
        uint8_t midiInfoByte7 = 0;
        uint8_t midiInfoByte8 = 0;
        uint8_t midiInfoByte9 = 0;
        uint8_t usbHostPortCount = 0;
        uint8_t midiInfoByte11 = 0;
    };

    // Information of one port (reply 0x23).
    struct MidiPortInfo
    {
        uint8_t portInfoByte3 = 0;
        std::vector<uint8_t> jackBytes;
        uint8_t portInfoByte8 = 0;
        uint8_t portInfoByte9 = 0;
        std::string name;
    };

    // Detail record of one port (reply 0x2B). detailType says which group
    // the interface filled: 2 a plain jack, 3 a USB-host port, 4 Ethernet.
    struct MidiPortDetail
    {
        uint16_t portId = 0;
        uint8_t detailType = 0;
        uint8_t connectFlag = 0;
        bool reserved = false;
        uint8_t hostDevice = 0;
        uint8_t hostPort = 0;
        uint16_t vendorId = 0;
        uint16_t productId = 0;
        std::string vendorName;
        std::string productName;
        uint16_t ethPortNumber = 0;
        uint8_t ethConnectFlag = 0;
        std::string ethString;
    };

    // The MIDI device attached to one USB-host port (reply 0x2F).
    struct USBHostMIDIDeviceDetail
    {
        uint8_t detailByte2 = 0;
        uint8_t portCountIn = 0;
        uint8_t portCountOut = 0;
        uint16_t vendorId = 0;
        uint16_t productId = 0;
        std::string vendorName;
        std::string productName;
    };

    // Message filters of one side of a port (reply 0x25). The entries are
    // carried unchanged from a read to the following write.
    struct MIDIPortFilter
    {
        uint16_t portId = 0;
        uint8_t direction = 0; // 1 input, 2 output
        uint8_t entryCount = 0;
        uint16_t systemFilters = 0;
        std::vector<uint8_t> channelFilters = std::vector<uint8_t>(16, 0); // channel c at c - 1
        std::vector<uint8_t> entries;                                      // entryCount x 5 bytes
    };

    // Channel remaps of one side of a port (reply 0x27): per channel, the
    // remapped message kinds and the target channel minus 1.
    struct MIDIPortRemap
    {
        uint16_t portId = 0;
        uint8_t direction = 0;
        uint8_t entryCount = 0;
        std::vector<uint8_t> channelRemaps = std::vector<uint8_t>(32, 0);
        std::vector<uint8_t> entries; // entryCount x 6 bytes
    };

    // The settings of the Ethernet port (reply 0x0E).
    struct EthernetPortInfo
    {
        uint16_t portId = 0;
        bool dynamicAddressing = false;
        std::string staticIp1;
        std::string staticIp2;
        std::string staticIp3;
        std::string currentIp1;
        std::string currentIp2;
        std::string currentIp3;
        std::string fixedText;
        std::string name;
    };

    // The changeable RTP-MIDI connection parameters of one port (reply 0x7F).
    struct RTPMIDIConnectionParm
    {
        uint16_t portId = 0;
        uint8_t settingA = 0;
        uint8_t settingB = 0;
        uint8_t sessionFlags = 0;
        std::string ipAddress;
        uint16_t ethPortNumber = 0;
        std::string sessionName;
    };

    // The RTP-MIDI connection one port reports (reply 0x2D).
    struct RTPMIDIConnectionDetail
    {
        uint16_t portId = 0;
        std::string ipAddress;
        uint16_t ethPortNumber = 0;
        std::string sessionName;
    };
};

} // namespace Corvane
