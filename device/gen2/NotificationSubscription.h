#pragma once

#include <atomic>
#include <cstdint>

namespace Corvane
{

// The state of one notification topic of a device. The subscriber count
// decides which switch-on registers (the one that raises it from 0) and which
// switch-off unregisters (the one that lowers it to 0).
struct NotificationSubscription
{
    std::atomic<bool> subscribed{false};
    std::atomic<int32_t> subscriberCount{0};
    std::atomic<uint32_t> notificationId{0};
};

} // namespace Corvane
