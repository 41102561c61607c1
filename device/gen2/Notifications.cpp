// Registration for unsolicited notifications (NotParmVal) of a topic, the
// counted on/off switches of the failover and program topics, and the
// handlers that keep the last notified values.
#include "device/gen2/ReplyValues.h"
#include "device/gen2/SysEx2Device.h"
#include "device/sysex/Logger.h"

#include <stdexcept>

namespace Corvane
{

namespace
{

// Command codes that makeCommand sends with the topic bytes as payload: one switches a topic's
// notifications on, the other switches them off.
constexpr uint16_t registerCommand = 261;
constexpr uint16_t unregisterCommand = 517;

constexpr unsigned char failoverArmedParameter = 16;
constexpr unsigned char failoverAlarmParameter = 17;
constexpr unsigned char presetNumberParameter = 1;

// Process-wide: the interface tells notifications apart only by this id, so
// two devices never share one while the counter has not wrapped.
std::atomic<uint32_t> nextNotificationId{SysEx2Device::firstNotificationId};

// Returns the counter's current value and moves the shared counter one step on. A value outside
// firstNotificationId to lastNotificationId is taken as firstNotificationId, and after
// lastNotificationId the counter goes back to firstNotificationId, so ids cycle through that
// range. If another thread moved the counter in the meantime, the failed compare_exchange_weak
// reloads observed and the step is redone.
uint32_t advanceProcessCounter()
{
    uint32_t observed = nextNotificationId.load();
    for (;;)
    {
        const bool inRange =
            observed >= SysEx2Device::firstNotificationId && observed <= SysEx2Device::lastNotificationId;
        const uint32_t id = inRange ? observed : SysEx2Device::firstNotificationId;
        const uint32_t next = id == SysEx2Device::lastNotificationId ? SysEx2Device::firstNotificationId : id + 1;
        if (nextNotificationId.compare_exchange_weak(observed, next))
            return id;
    }
}

} // namespace

const std::vector<unsigned char> SysEx2Device::programTopic{1};
const std::vector<unsigned char> SysEx2Device::meterTopic{3};
const std::vector<unsigned char> SysEx2Device::failoverTopic{6};

// Draws at most as many ids as the range holds, under notificationIdsMutex. It keeps the first id
// not already live on this device and records it in liveNotificationIds, so
// UnregisterNotifications can free it later.
uint32_t SysEx2Device::takeNotificationId()
{
    constexpr uint32_t idCount = lastNotificationId - firstNotificationId + 1;
    std::lock_guard<std::mutex> guard(notificationIdsMutex);
    for (uint32_t attempt = 0; attempt < idCount; ++attempt)
    {
        const uint32_t id = advanceProcessCounter();
        // After the counter wrapped, an id may still belong to a live
        // registration of this device; handing it out again would route both
        // topics' notifications to the newer handler.
        if (liveNotificationIds.insert(id).second)
            return id;
    }
    // This propagates out of RegisterNotifications before any handler is set or any request is
    // sent.
    throw std::runtime_error("every notification id is already registered on this device");
}

// Reserves an id, installs the handler under it, sends the register command with that id, and
// returns the id without waiting for the answer. The handler is installed before the request
// leaves, so a notification that arrives right after registration already finds it.
unsigned int SysEx2Device::RegisterNotifications(std::vector<unsigned char> topic,
                                                 std::function<void(std::shared_ptr<SysEx2Message>)> handler)
{
    const uint32_t id = takeNotificationId();

    setNotificationHandler(id, [handler = std::move(handler)](std::shared_ptr<SysExMessage> received) {
        if (!received)
            return;
        auto message = std::make_shared<SysEx2Message>(*received);
        // The registration's own Ack and ordinary replies that happen to carry
        // this id also arrive here; only notifications go on.
        if (message->opcode == SXType::NotParmVal && handler)
            handler(message);
    });

    sendRequest(
        makeCommand(registerCommand, std::vector<uint8_t>(topic.begin(), topic.end())),
        [id](const std::shared_ptr<SysEx2Message>& answer) {
            // A refusal is only logged; the handler and the reserved id stay until
            // UnregisterNotifications is called with this id.
            if (answer->opcode == SXType::Ack && answer->errorCode != 0)
                defaultLogger.with("txn", id)
                    .with("error code", static_cast<int>(answer->errorCode))
                    .errorLine("notification registration was refused by the interface");
        },
        id);
    return id;
}

// Sends the unregister command without waiting for an answer, then drops the handler, and frees
// the id last. That order keeps takeNotificationId from handing the id out again while the old
// handler is still installed.
void SysEx2Device::UnregisterNotifications(std::vector<unsigned char> topic, unsigned int notificationId)
{
    sendRequest(makeCommand(unregisterCommand, std::vector<uint8_t>(topic.begin(), topic.end())), nullptr);
    removeNotificationHandler(notificationId);
    std::lock_guard<std::mutex> guard(notificationIdsMutex);
    liveNotificationIds.erase(notificationId);
}

// Only the switch-on that finds the count at 0 registers. A switch-off lowers the count only while
// it is above 0, and count holds the value from before the decrement. Example: on, on gives 1,
// then 2, and one registration. Off at 2 leaves 1 and returns. Off at 1 unregisters. A further off
// finds 0, lowers nothing, finds subscribed false and does nothing.
void SysEx2Device::switchNotifications(bool on, NotificationSubscription& subscription,
                                       const std::vector<unsigned char>& topic,
                                       void (SysEx2Device::*handler)(const std::shared_ptr<SysEx2Message>&),
                                       const char* subscribedText, const char* unsubscribedText,
                                       std::function<void()> forgetNotified)
{
    if (on)
    {
        if (subscription.subscriberCount.fetch_add(1) != 0)
            return;
        subscription.subscribed.store(true);
        const uint32_t id = RegisterNotifications(
            topic, [this, handler](std::shared_ptr<SysEx2Message> message) { (this->*handler)(message); });
        subscription.notificationId.store(id);
        defaultLogger.with("txn", id).infoLine(subscribedText);
        return;
    }

    int32_t count = subscription.subscriberCount.load();
    while (count > 0 && !subscription.subscriberCount.compare_exchange_weak(count, count - 1))
    {
    }
    if (count >= 2)
        return;
    // The exchange lets only one caller unregister, even if several switch-offs reach this point.
    if (!subscription.subscribed.exchange(false))
        return;
    UnregisterNotifications(topic, subscription.notificationId.load());
    // Sets the kept values back to -1, a value the failover handler never stores.
    forgetNotified();
    defaultLogger.infoLine(unsubscribedText);
}

void SysEx2Device::SetFailoverNotifications(bool on)
{
    switchNotifications(on, failoverSubscription, failoverTopic, &SysEx2Device::handleFailoverNotification,
                        "[FAILOVERNOTIF] subscribed", "[FAILOVERNOTIF] unsubscribed", [this] {
                            notifiedFailoverArmed.store(-1);
                            notifiedFailoverAlarm.store(-1);
                        });
}

void SysEx2Device::SetProgramNotifications(bool on)
{
    switchNotifications(on, programSubscription, programTopic, &SysEx2Device::handleProgramNotification,
                        "[PROGRAMNOTIF] subscribed", "[PROGRAMNOTIF] unsubscribed",
                        [this] { notifiedPresetNumber.store(-1); });
}

// Updates only the flags the notification carries; a flag that is absent keeps its last stored
// value.
void SysEx2Device::handleFailoverNotification(const std::shared_ptr<SysEx2Message>& message)
{
    const auto& values = replyValues(*message);
    if (values.values.count(failoverArmedParameter) != 0)
        notifiedFailoverArmed.store(values.getBool(failoverArmedParameter) ? 1 : 0);
    if (values.values.count(failoverAlarmParameter) != 0)
        notifiedFailoverAlarm.store(values.getBool(failoverAlarmParameter) ? 1 : 0);
}

// A program notification without the preset number leaves the kept number as it was.
void SysEx2Device::handleProgramNotification(const std::shared_ptr<SysEx2Message>& message)
{
    const auto& values = replyValues(*message);
    if (values.values.count(presetNumberParameter) != 0)
        notifiedPresetNumber.store(static_cast<int32_t>(values.getInt(presetNumberParameter)));
}

} // namespace Corvane
