// USB-host ports of a first-generation interface: what is attached and
// reserved there (from the port's detail record), setting and clearing a
// reservation, and clearing the routes, filters and remaps of every port.

#include "device/gen1/SysEx1Device.h"

namespace Corvane
{

namespace
{
// One getter: the request's record, the answer taken from it, the default
// when the record does not come in time.
template <typename T, typename Record, typename Field>
std::future<T> readField(const std::string& operation, const SysEx1Command& request, std::future<Record> record,
                         Field field, T fallback)
{
    auto value = SysEx1Device::awaitReply(std::move(record), "Timeout while waiting for " + operation + " - "
                                                                  + request.name);
    return makeReadyFuture(value ? static_cast<T>(field(*value)) : std::move(fallback));
}
} // namespace

std::future<int> SysEx1Device::USBDJackNumber(int port)
{
    return readField<int>("USBDJackNumber", SysEx1Commands::GetMIDIPortInfo, GetMIDIPortInfo(port),
                          [](const MidiPortInfo& info) { return info.jackBytes.empty() ? 0 : info.jackBytes[0]; }, 0);
}

std::future<int> SysEx1Device::USBHostVendorID(int port)
{
    return readField<int>("USBHostVendorID", SysEx1Commands::GetMIDIPortDetail, GetMIDIPortDetail(port),
                          [](const MidiPortDetail& detail) { return detail.vendorId; }, 0);
}

std::future<int> SysEx1Device::USBHostProductID(int port)
{
    return readField<int>("USBHostProductID", SysEx1Commands::GetMIDIPortDetail, GetMIDIPortDetail(port),
                          [](const MidiPortDetail& detail) { return detail.productId; }, 0);
}

std::future<std::string> SysEx1Device::USBHostVendorName(int port)
{
    return readField<std::string>("USBHostVendorName", SysEx1Commands::GetMIDIPortDetail, GetMIDIPortDetail(port),
                                  [](const MidiPortDetail& detail) { return detail.vendorName; }, {});
}

std::future<std::string> SysEx1Device::USBHostProductName(int port)
{
    return readField<std::string>("USBHostProductName", SysEx1Commands::GetMIDIPortDetail, GetMIDIPortDetail(port),
                                  [](const MidiPortDetail& detail) { return detail.productName; }, {});
}

std::future<int> SysEx1Device::USBHostPortNumber(int port)
{
    return readField<int>("USBHostPortNumber", SysEx1Commands::GetMIDIPortDetail, GetMIDIPortDetail(port),
                          [](const MidiPortDetail& detail) { return detail.hostPort; }, 0);
}

std::future<bool> SysEx1Device::USBHostReserve(int port)
{
    return readField<bool>("USBHostReserve", SysEx1Commands::GetMIDIPortDetail, GetMIDIPortDetail(port),
                           [](const MidiPortDetail& detail) { return detail.reserved; }, false);
}

std::future<std::string> SysEx1Device::USBReserveVendorName(int port)
{
    return readField<std::string>(
        "USBReserveVendorName", SysEx1Commands::GetMIDIPortDetail, GetMIDIPortDetail(port),
        [](const MidiPortDetail& detail) { return detail.reserved ? detail.vendorName : std::string(); }, {});
}

std::future<std::string> SysEx1Device::USBReserveProductName(int port)
{
    return readField<std::string>(
        "USBReserveProductName", SysEx1Commands::GetMIDIPortDetail, GetMIDIPortDetail(port),
        [](const MidiPortDetail& detail) { return detail.reserved ? detail.productName : std::string(); }, {});
}

std::future<int> SysEx1Device::USBReservePortNumber(int port)
{
    return readField<int>("USBReservePortNumber", SysEx1Commands::GetMIDIPortDetail, GetMIDIPortDetail(port),
                          [](const MidiPortDetail& detail) { return detail.reserved ? detail.hostPort : 0; }, 0);
}

std::future<bool> SysEx1Device::SetUSBReservation(int port, int hostDevice, int reservePortNumber, bool)
{
    // The record keeps 7-bit numbers; a larger one would reserve another
    // device or port than the one asked for.
    checkSevenBitField(hostDevice, 1, "USB host device");
    checkSevenBitField(reservePortNumber, 1, "USB host port");
    return makeReadyFuture(changeRecord(
        "SetUSBReservation", SysEx1Commands::GetMIDIPortDetail, GetMIDIPortDetail(port),
        SysEx1Commands::SetMIDIPortDetail,
        [&](MidiPortDetail& detail) {
            detail.reserved = true;
            detail.hostDevice = static_cast<uint8_t>(hostDevice);
            detail.hostPort = static_cast<uint8_t>(reservePortNumber);
        },
        [this](MidiPortDetail detail) { return SetMIDIPortDetail(std::move(detail)); }));
}

std::future<bool> SysEx1Device::ClearUSBReservation(int port)
{
    return makeReadyFuture(changeRecord(
        "ClearUSBReservation", SysEx1Commands::GetMIDIPortDetail, GetMIDIPortDetail(port),
        SysEx1Commands::SetMIDIPortDetail, [](MidiPortDetail& detail) { detail.reserved = false; },
        [this](MidiPortDetail detail) { return SetMIDIPortDetail(std::move(detail)); }));
}

namespace
{
// Waits for one step of ClearAll; its answer and its failure are its own.
bool stepDone(std::future<bool> step)
{
    try
    {
        return step.wait_for(SysEx1Device::replyDeadline) == std::future_status::ready && (step.get(), true);
    }
    catch (const std::exception&)
    {
        return true; // answered, with a failure that the step has logged
    }
}
} // namespace

void SysEx1Device::ClearAll()
{
    CorvaneDevice& self = *this;
    int portCount = 0;
    try
    {
        auto count = self.PortCount();
        if (count.wait_for(replyDeadline) != std::future_status::ready)
            return;
        portCount = count.get();
    }
    catch (const std::exception&)
    {
        return;
    }

    // Each step may fail on its own (a silent or refusing interface); the
    // others still run, so one bad port does not keep the rest dirty.
    auto attempt = [](auto&& call) -> std::future<bool> {
        try
        {
            return call();
        }
        catch (const std::exception& error)
        {
            LogStream::create(LogLevel::ERROR) << "ClearAll step failed: " << error.what();
            return makeReadyFuture(false);
        }
    };
    for (int port = 1; port <= portCount; ++port)
    {
        stepDone(attempt([&] { return self.SetPortRoute(port, {}); }));
        if (stepDone(attempt([&] { return self.SetFilterSystemIn(port, {}); })))
            stepDone(attempt([&] { return self.SetFilterSystemOut(port, {}); }));
        for (int channel = 1; channel <= 16; ++channel)
        {
            if (stepDone(attempt([&] { return self.SetFilterChannelIn(port, channel, {}); })))
                stepDone(attempt([&] { return self.SetFilterChannelOut(port, channel, {}); }));
            if (stepDone(attempt([&] { return self.SetRemapChannelInSysEx1(port, channel, {{}, 1}); })))
                stepDone(attempt([&] { return self.SetRemapChannelOutSysEx1(port, channel, {{}, 1}); }));
        }
    }
}

} // namespace Corvane
