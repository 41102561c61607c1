// Front-panel buttons: whether a button acts momentarily and is enabled,
// its state, and the colours it shows inactive and active (data type
// DeviceFeature, addressed by button number).
#include "device/gen2/MidiProcessing.h"

#include "device/gen2/ReplyValues.h"

namespace Corvane
{

namespace
{

constexpr int buttonArgument = 14;
constexpr uint8_t modeParameter = 53;
constexpr uint8_t colourParameter = 54;
constexpr uint8_t statusParameter = 55;

constexpr uint8_t enabledBit = 0x01;
constexpr uint8_t momentaryBit = 0x08;
constexpr size_t colourValueLength = 6;
constexpr size_t inactiveColourByte = 0;
constexpr size_t activeColourByte = 2;

// Colour numbers as the page knows them; the interface codes 1 and 2 the
// other way round. Numbers beyond the last have no colour and are written as
// the code of colour 0.
constexpr uint8_t colourCodes[] = {0x00, 0x02, 0x01};
constexpr int largestColour = 0x7F;

uint8_t codeOfColour(int colour)
{
    return colour >= 0 && colour < static_cast<int>(std::size(colourCodes)) ? colourCodes[colour] : 0x00;
}

int colourOfCode(uint8_t code)
{
    if (code & 0x01)
        return 2;
    return (code & 0x02) ? 1 : 0;
}

// What a button is when the interface states nothing about a field.
CorvaneDevice::PanelButtonConfig defaultButton()
{
    CorvaneDevice::PanelButtonConfig config;
    config.momentary = false;
    config.enabled = true;
    config.status = false;
    config.inactiveColor = 1;
    config.activeColor = 0;
    return config;
}

std::map<int, uint8_t> buttonArguments(int button)
{
    return {{buttonArgument, static_cast<uint8_t>(button)}};
}

std::optional<std::string> colourRefusal(const char* what, int colour)
{
    if (colour < 0 || colour > largestColour)
        return std::string(what) + " " + std::to_string(colour) + " is outside 0 to 127";
    return std::nullopt;
}

} // namespace

std::future<CorvaneDevice::PanelButtonConfig> SysEx2Device::PanelButtonConfiguration(int button)
{
    requireArgument("button number", button);
    auto request = makeFeatureRead({modeParameter, colourParameter, statusParameter}, buttonArguments(button));
    return ask<CorvaneDevice::PanelButtonConfig>(
        request,
        [](const std::shared_ptr<SysEx2Message>& reply) -> std::optional<CorvaneDevice::PanelButtonConfig> {
            auto config = defaultButton();
            // Only a parameter return describes the button. Values under any
            // other opcode are not a configuration; such a reply, like one
            // without values, reads as the default button.
            if (!isReturnedValues(*reply))
                return config;
            auto value = [&](uint8_t id) -> const std::vector<uint8_t>* {
                const auto* bytes = replyValue(*reply, id);
                return bytes == nullptr || bytes->empty() ? nullptr : bytes;
            };
            if (const auto* mode = value(modeParameter))
            {
                // A longer value carries the mode in its second byte.
                const uint8_t flags = mode->size() >= 2 ? (*mode)[1] : (*mode)[0];
                config.momentary = (flags & momentaryBit) != 0;
                config.enabled = (flags & enabledBit) != 0;
            }
            if (const auto* colours = value(colourParameter); colours && colours->size() == colourValueLength)
            {
                config.inactiveColor = colourOfCode((*colours)[inactiveColourByte]);
                config.activeColor = colourOfCode((*colours)[activeColourByte]);
            }
            if (const auto* status = value(statusParameter))
                config.status = (*status)[0] != 0;
            return config;
        });
}

std::future<bool> SysEx2Device::SetPanelButtonConfiguration(int button, const CorvaneDevice::PanelButtonConfig& config)
{
    const char* operation = "SysEx2Device::SetPanelButtonConfiguration";
    for (auto refusal : {argumentRefusal("button number", button), colourRefusal("inactiveColor", config.inactiveColor),
                         colourRefusal("activeColor", config.activeColor)})
        if (refusal)
            return refuseWrite(operation, *refusal);

    std::vector<uint8_t> colours(colourValueLength, 0);
    colours[inactiveColourByte] = codeOfColour(config.inactiveColor);
    colours[activeColourByte] = codeOfColour(config.activeColor);
    // The state is the interface's to report; it is never written.
    return write(makeFeatureWrite({{modeParameter,
                                    {static_cast<uint8_t>((config.momentary ? momentaryBit : 0)
                                                          | (config.enabled ? enabledBit : 0))}},
                                   {colourParameter, std::move(colours)}},
                                  buttonArguments(button)),
                 operation, false);
}

} // namespace Corvane
