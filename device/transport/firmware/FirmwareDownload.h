#pragma once

#include "device/transport/firmware/FirmwareUrl.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace Corvane
{

// The bounds of one firmware download. Every wait of it ends by these.
struct FirmwareDownloadLimits
{
    // Longest wait for a connection, and for the next bytes once connected
    // (the transfer is abandoned when it stalls this long).
    static constexpr std::chrono::milliseconds defaultConnectDeadline{15000};
    // The whole download, redirects included; past it the transfer is cancelled.
    static constexpr std::chrono::milliseconds defaultTransferDeadline{300000};
    static constexpr int defaultMaxRedirects = 5;

    std::chrono::milliseconds connectDeadline = defaultConnectDeadline;
    std::chrono::milliseconds transferDeadline = defaultTransferDeadline;
    int maxRedirects = defaultMaxRedirects;
    std::int64_t maxBytes; // set from maxFirmwareFileSize by the constructor below

    FirmwareDownloadLimits();
};

// Fetches url into the file target (created or replaced), following at most
// maxRedirects redirects, each checked by the same rules as url. Only a
// complete 200 answer counts. nullopt on success, else why it failed; on
// failure target may hold a partial file, which the caller removes.
std::optional<std::string> downloadFirmwareFile(const FirmwareUrl& url, const std::string& target,
                                                const FirmwareDownloadLimits& limits);

} // namespace Corvane
