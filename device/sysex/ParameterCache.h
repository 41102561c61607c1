#pragma once

#include "device/sysex/CorvaneDevice.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace Corvane
{

// One remembered parameter value. A lookup only succeeds for the alternative
// it asks for, so two getters that read one parameter id as different types
// replace each other's entry instead of misreading it.
using CachedValue = std::variant<bool, int, long, std::string, CorvaneDevice::DevFirmwareVersion,
                                 CorvaneDevice::DevHardwareVersion, CorvaneDevice::DeviceMode>;

// The values a device object last read from its interface, under 64-bit keys
// category << 48 | sub-index << 16 | parameter id. Entries live as long as the
// device object; a rediscovered interface starts with an empty cache.
class ParameterCache
{
public:
    static uint64_t key(unsigned category, int subIndex, int id)
    {
        return (static_cast<uint64_t>(category) << 48) | (static_cast<uint64_t>(static_cast<uint32_t>(subIndex)) << 16)
               | static_cast<uint64_t>(static_cast<uint16_t>(id));
    }

    // The text stored under the key, or nothing when the key is absent or
    // holds another alternative.
    std::optional<std::string> getString(unsigned category, int subIndex, int id)
    {
        return get<std::string>(category, subIndex, id);
    }

    template <typename T>
    std::optional<T> get(unsigned category, int subIndex, int id)
    {
        std::lock_guard<std::mutex> guard(mutex);
        auto found = values.find(key(category, subIndex, id));
        if (found == values.end())
            return std::nullopt;
        if (const T* value = std::get_if<T>(&found->second))
            return *value;
        return std::nullopt;
    }

    // Inserts the key or replaces its whole value, alternative included.
    template <typename T>
    void store(unsigned category, int subIndex, int id, T value)
    {
        std::lock_guard<std::mutex> guard(mutex);
        values.insert_or_assign(key(category, subIndex, id), CachedValue(std::in_place_type<T>, std::move(value)));
    }

    std::map<uint64_t, CachedValue> values;
    std::mutex mutex;
};

} // namespace Corvane
