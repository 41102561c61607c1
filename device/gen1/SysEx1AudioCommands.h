/*
 * Holds the request and expected reply numbers of every first-generation audio, mixer and scene
 * command as constants that the device methods pass to their get and set helpers. Each get waits
 * for the low byte of its request plus one, for example request 0x4032 with reply 0x33.
 */
#pragma once

#include "device/gen1/SysEx1Commands.h"

namespace Corvane
{

// The first-generation audio, mixer and scene commands: request bytes and
// the reply number a get expects. Sets accept any reply but an error
// acknowledgement; the clock-info set also checks that its answer is 0x3B.
namespace SysEx1AudioCommands
{
// The configuration-info get and set serve the models that do not use the global-parameter form.
inline constexpr SysEx1Command GetAudioConfigInfo{"GetAudioConfigInfo", 0x4032, 0x33};
inline constexpr SysEx1Command SetAudioConfigInfo{"SetAudioConfigInfo", 0x4033, anyReply};
inline constexpr SysEx1Command GetAudioClockInfo{"GetAudioClockInfo", 0x403A, 0x3B};
// Its expected reply 0x3B is the same number that GetAudioClockInfo waits for.
inline constexpr SysEx1Command SetAudioClockInfo{"SetAudioClockInfo", 0x403B, 0x3B};
// A get with no matching set, like GetMixerMeterValue and GetScene.
inline constexpr SysEx1Command GetAudioPortMeterValue{"GetAudioPortMeterValue", 0x403E, 0x3F};
inline constexpr SysEx1Command GetAudioGlobalParm{"GetAudioGlobalParm", 0x4040, 0x41};
inline constexpr SysEx1Command SetAudioGlobalParm{"SetAudioGlobalParm", 0x4041, anyReply};
inline constexpr SysEx1Command GetAudioPortParm{"GetAudioPortParm", 0x4042, 0x43};
inline constexpr SysEx1Command SetAudioPortParm{"SetAudioPortParm", 0x4043, anyReply};
inline constexpr SysEx1Command GetAudioControlDetailValue{"GetAudioControlDetailValue", 0x404A, 0x4B};
inline constexpr SysEx1Command SetAudioControlDetailValue{"SetAudioControlDetailValue", 0x404B, anyReply};
inline constexpr SysEx1Command GetAudioClockParm{"GetAudioClockParm", 0x404C, 0x4D};
inline constexpr SysEx1Command SetAudioClockParm{"SetAudioClockParm", 0x404D, anyReply};
inline constexpr SysEx1Command GetAudioPatchbayParm{"GetAudioPatchbayParm", 0x404E, 0x4F};
inline constexpr SysEx1Command SetAudioPatchbayParm{"SetAudioPatchbayParm", 0x404F, anyReply};
// A set with no matching get in this table.
inline constexpr SysEx1Command SetMixerConfig{"SetMixerConfig", 0x4051, anyReply};
inline constexpr SysEx1Command GetMixerPortsConfig{"GetMixerPortsConfig", 0x4052, 0x53};
inline constexpr SysEx1Command SetMixerPortsConfig{"SetMixerPortsConfig", 0x4053, anyReply};
inline constexpr SysEx1Command GetMixerInputParm{"GetMixerInputParm", 0x4054, 0x55};
inline constexpr SysEx1Command SetMixerInputParm{"SetMixerInputParm", 0x4055, anyReply};
inline constexpr SysEx1Command GetMixerOutputParm{"GetMixerOutputParm", 0x4056, 0x57};
inline constexpr SysEx1Command SetMixerOutputParm{"SetMixerOutputParm", 0x4057, anyReply};
inline constexpr SysEx1Command GetMixerInputControlValue{"GetMixerInputControlValue", 0x405C, 0x5D};
inline constexpr SysEx1Command SetMixerInputControlValue{"SetMixerInputControlValue", 0x405D, anyReply};
inline constexpr SysEx1Command GetMixerOutputControlValue{"GetMixerOutputControlValue", 0x405E, 0x5F};
inline constexpr SysEx1Command SetMixerOutputControlValue{"SetMixerOutputControlValue", 0x405F, anyReply};
inline constexpr SysEx1Command GetMixerMeterValue{"GetMixerMeterValue", 0x4060, 0x61};
inline constexpr SysEx1Command GetScene{"GetScene", 0x406A, 0x6B};
// SaveCurrentScene and SetScene take any reply but an error acknowledgement, like the other sets.
inline constexpr SysEx1Command SaveCurrentScene{"SaveCurrentScene", 0x406C, anyReply};
inline constexpr SysEx1Command SetScene{"SetScene", 0x406D, anyReply};
} // namespace SysEx1AudioCommands

} // namespace Corvane
