// The multicast-DNS discovery cycle of the RTP-MIDI manager: one socket per
// interface, one query per socket every 2 s.
#include "device/transport/mdns/MdnsInterfaces.h"
#include "device/transport/rtpmidi/RtpMidiDeviceManager.h"

#include "device/sysex/CaughtException.h"
#include "device/sysex/Logger.h"

namespace Corvane
{

void RtpMidiDeviceManager::openMdnsSockets()
{
    // Rechecked before each interface, so a stop that comes during the loop opens no further
    // sockets.
    if (!running)
        return;

    // A configured list is used exactly as given. Otherwise the usable interfaces are enumerated
    // afresh every cycle, so an interface that comes up later also gets a socket.
    const std::vector<std::string> interfaces = settings.interfaces ? *settings.interfaces : usableIpv4Interfaces();
    for (const auto& address : interfaces)
    {
        if (!running)
            return;
        // An interface that already has a connection is not touched. Only new and previously
        // failed interfaces are tried each cycle.
        if (mdnsConnections.count(address) != 0)
            continue;
        try
        {
            auto connection = std::make_shared<MdnsConnection>(mdnsIo, address, settings.group);
            if (connection->isOpen())
            {
                // The manager is registered as the connection's listener before the connection is
                // stored. Clearing the failure mark means a later failure of this interface is
                // logged again.
                connection->addListener(this);
                mdnsConnections.emplace(address, std::move(connection));
                failedInterfaces.erase(address);
            }
            else if (failedInterfaces.insert(address).second)
            {
                // Logged once per run of failures: the interface is tried
                // again every cycle.
                defaultLogger.with("interface", address).warnLine("mDNS socket setup failed on interface; will retry");
            }
        }
        catch (const std::exception& e)
        {
            // insert reports true only for the first failure in a run, so repeated failures of one
            // interface log once until it succeeds.
            if (failedInterfaces.insert(address).second)
                defaultLogger.with("interface", address)
                    .with("error", e.what())
                    .warnLine("Could not open mDNS socket on interface; skipping it");
        }
        catch (...)
        {
            if (failedInterfaces.insert(address).second)
                defaultLogger.with("interface", address)
                    .warnLine("Could not open mDNS socket on interface; skipping it (unknown exception)");
        }
    }
}

void RtpMidiDeviceManager::mdnsQueryLoop()
{
    while (running)
    {
        // The outer catch is for what escapes the handlers themselves (a log
        // callback that throws): the next cycle comes all the same.
        runCaught({"The multicast-DNS query cycle ended early: "}, "; querying again at the next period",
                  [this] { queryOnce(); });
        // A false result from the wait ends the loop without another query.
        if (!waitWhileRunning(mdnsWake, mdnsQueryPeriod))
            return;
    }
}

void RtpMidiDeviceManager::queryOnce()
{
    bool socketsReady = true;
    try
    {
        openMdnsSockets();
    }
    catch (const std::exception& e)
    {
        defaultLogger.with("error", e.what()).warnLine("mDNS query cycle failed");
        socketsReady = false;
    }
    catch (...)
    {
        defaultLogger.warnLine("mDNS query cycle failed; unknown exception");
        socketsReady = false;
    }

    // If opening sockets threw, no query goes out this cycle, not even on connections that are
    // already open.
    if (!socketsReady)
        return;
    try
    {
        for (const auto& [address, connection] : mdnsConnections)
        {
            // The copied shared pointer keeps the connection alive for the whole send.
            const auto held = connection;
            // A closed connection ignores the query, and the connection logs send failures itself
            // instead of throwing them.
            held->sendQuery(mdnsQuery);
        }
    }
    catch (const std::exception& e)
    {
        defaultLogger.with("error", e.what()).warnLine("mDNS query cycle failed");
    }
    catch (...)
    {
        defaultLogger.warnLine("mDNS query cycle failed; unknown exception");
    }
}

} // namespace Corvane
