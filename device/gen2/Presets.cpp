// The current preset, preset names and the current scene. The preset number
// is answered from what program notifications reported while they are on;
// every number the interface states is kept for that, whether or not the
// notifications are on at the time.
#include "device/gen2/FeatureRequest.h"
#include "device/gen2/SysEx2Device.h"

#include <iostream>
#include <stdexcept>

namespace Corvane
{

namespace
{

constexpr unsigned char presetNumberParameter = 1;
constexpr unsigned char presetNameParameter = 2;
constexpr unsigned char sceneParameter = 4;

// Which preset a name read means: the current one (1 = 0), or one by number.
constexpr int currentPresetArgument = 1;
constexpr int presetNumberArgument = 9;

// One parameter holds at most this many bytes: the block's length byte
// leaves 122 after the entry count, the entry's length and its id.
constexpr size_t maxNameBytes = 122;

} // namespace

std::future<int> SysEx2Device::PresetNumber()
{
    if (programSubscription.subscribed.load())
    {
        const int32_t cached = notifiedPresetNumber.load();
        if (cached >= 0)
            return makeReadyFuture<int>(cached);
    }
    return ask<int>(makeFeatureRead({presetNumberParameter}),
                    featureReader<int>("SysEx2Device::PresetNumber", [this](const DataBlockParmVal& values) {
                        const auto number = static_cast<int32_t>(values.getInt(presetNumberParameter));
                        notifiedPresetNumber.exchange(number);
                        return static_cast<int>(number);
                    }));
}

std::future<std::string> SysEx2Device::PresetName()
{
    return ask<std::string>(makeFeatureRead({presetNameParameter}, {{currentPresetArgument, 0}}),
                            featureReader<std::string>("SysEx2Device::PresetName", [](const DataBlockParmVal& values) {
                                return values.getString(presetNameParameter);
                            }));
}

std::future<std::string> SysEx2Device::PresetName(int preset)
{
    // The argument is one data byte; another number would name some other preset.
    if (!fitsFeatureByte(preset))
        throw std::out_of_range("preset number " + std::to_string(preset) + " is outside 0 to 127");
    return ask<std::string>(
        makeFeatureRead({presetNameParameter}, {{presetNumberArgument, static_cast<uint8_t>(preset)}}),
        featureReader<std::string>("SysEx2Device::PresetName",
                                   [](const DataBlockParmVal& values) { return values.getString(presetNameParameter); }));
}

// Renames the current preset. The name goes out whole: the interface knows
// its own name limit and refuses what it cannot keep; only what no message
// can carry is refused here.
std::future<bool> SysEx2Device::SetPresetName(std::string name)
{
    constexpr const char* operation = "SysEx2Device::SetPresetName";
    for (unsigned char c : name)
        if (c >= 0x80)
            return refuseWrite(operation, "a preset name may only hold 7-bit (ASCII) characters");
    if (name.size() > maxNameBytes)
        return refuseWrite(operation, "a preset name of " + std::to_string(name.size())
                                          + " bytes is longer than the 122 bytes one parameter can carry");
    return write(makeFeatureWrite({{presetNameParameter, std::vector<uint8_t>(name.begin(), name.end())}}), operation,
                 false);
}

std::future<int> SysEx2Device::GetScene()
{
    return ask<int>(makeFeatureRead({sceneParameter}), featureNumberReader("SysEx2Device::GetScene", sceneParameter));
}

std::future<bool> SysEx2Device::SetScene(int scene)
{
    constexpr const char* operation = "SysEx2Device::SetScene";
    if (!fitsFeatureByte(scene))
        return refuseWrite(operation, "scene " + std::to_string(scene) + " is outside 0 to 127");
    return write(makeFeatureByteWrite(sceneParameter, scene), operation, false);
}

// The interface keeps its scenes itself; there is nothing to store here.
std::future<bool> SysEx2Device::SaveCurrentScene()
{
    std::cout << "SaveCurrentScene" << " not implemented" << std::endl;
    return makeReadyFuture(false);
}

} // namespace Corvane
