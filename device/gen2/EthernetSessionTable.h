#pragma once

// Reads of the RTP-MIDI session settings of a port (data type MIDIPortInfo).
// Rows: X(Operation, Result, parameter id, reader, use the cache); reader
// is getPortInfoParm<Result> or getPortInfoParm2 (an IPv4 address as text).
#define SYSEX2_ETHERNET_SESSION_READS(X)                    \
    X(EthSesnFlags, int, 48, getPortInfoParm<int>, false)   \
    X(EthPortNumber, int, 49, getPortInfoParm<int>, true)   \
    X(EthSesnName, std::string, 50, getPortInfoParm<std::string>, false) \
    X(EthSesnNameN, std::string, 51, getPortInfoParm<std::string>, false) \
    X(EthIPAddressX, std::string, 52, getPortInfoParm2, false) \
    X(EthPortNumberX, int, 53, getPortInfoParm<int>, false) \
    X(EthSesnNameX, std::string, 54, getPortInfoParm<std::string>, false) \
    X(EthIPAddressR, std::string, 55, getPortInfoParm2, false) \
    X(EthPortNumberR, int, 56, getPortInfoParm<int>, false) \
    X(EthSesnNameR, std::string, 57, getPortInfoParm<std::string>, false)
