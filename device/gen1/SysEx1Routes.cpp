// Port routes of a first-generation interface: the set of ports that a port
// forwards to, carried as a bitmap of four ports per byte.

#include "device/gen1/RouteBitmap.h"
#include "device/gen1/SysEx1Device.h"

namespace Corvane
{

std::future<std::vector<int>> SysEx1Device::GetPortRoute(int port)
{
    checkSevenBitField(port, 2, "Port number");
    return sendGet<std::vector<int>>(SysEx1Commands::GetPortRoute,
                                     {static_cast<uint8_t>((port >> 7) & 0x7F), static_cast<uint8_t>(port & 0x7F)},
                                     [](ReplyReader& reader)
                                     {
                                         reader.skip(3); // version and port
                                         return decodeRouteBitmap(reader.raw(reader.remaining()));
                                     });
}

std::future<bool> SysEx1Device::SetPortRoute(int port, std::vector<int> ports)
{
    checkSevenBitField(port, 2, "Port number");
    // The bitmap's length follows the port count. Without a count a write
    // would cover ports 1 to 4 only and clear the routes to every higher
    // port, so nothing is written then.
    const auto portCount = knownPortCount();
    if (!portCount)
    {
        LogStream::create(LogLevel::ERROR) << "Route of port " << port
                                           << " not written: the interface did not tell its port count";
        std::promise<bool> promise;
        promise.set_value(false);
        return promise.get_future();
    }

    std::vector<uint8_t> payload{1, static_cast<uint8_t>((port >> 7) & 0x7F), static_cast<uint8_t>(port & 0x7F)};
    const auto bitmap = encodeRouteBitmap(*portCount, ports);
    payload.insert(payload.end(), bitmap.begin(), bitmap.end());
    return sendSet(SysEx1Commands::SetPortRoute, std::move(payload));
}

} // namespace Corvane
