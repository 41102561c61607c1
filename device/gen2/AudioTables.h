#pragma once

// The audio operations of the second generation that share one shape.

// Settings of the audio-information data type written and read as one byte
// value (the sample rate travels as its code minus 4). Rows: X(getter,
// setter, parameter id, argument 19 sent with it, offset between the code
// the program uses and the device's value, whether a write is followed by
// saving the global settings).
#define SYSEX2_AUDIO_INFO(X)                                             \
    X(AudioSampleRate, SetAudioSampleRate, 64, 255, 4, true)             \
    X(AudioClockSource, SetAudioClockSource, 65, 255, 0, true)

// Reads of one setting of an audio channel: X(operation, result, field of
// ChannelSettings).
#define SYSEX2_CHANNEL_SETTING_READS(X)                                  \
    X(VolumeLevel, double, level)                                        \
    X(MuteStatus, bool, mute)                                            \
    X(StereoStatus, bool, stereo)                                        \
    X(PhantomPowerStatus, bool, phantomPower)                            \
    X(HighImpedanceStatus, bool, highImpedance)

// Writes of one flag of an audio channel: X(operation, stream tag).
#define SYSEX2_CHANNEL_FLAG_WRITES(X)                                    \
    X(SetMuteStatus, ChannelTag::mute)                                   \
    X(SetStereoStatus, ChannelTag::stereo)                               \
    X(SetPhantomPowerStatus, ChannelTag::phantomPower)                   \
    X(SetHighImpedanceStatus, ChannelTag::highImpedance)

// Reads of one setting of a mixer input (an input channel of the mixer
// port): X(operation, result, field of ChannelSettings).
#define SYSEX2_MIXER_INPUT_READS(X)                                      \
    X(MixerInputLevel, double, level)                                    \
    X(MixerInputMute, bool, mute)                                        \
    X(MixerInputStereo, bool, stereo)                                    \
    X(MixerInputSolo, bool, solo)                                        \
    X(MixerInputPan, int, pan)

// Writes of one flag of a mixer input: X(operation, stream tag).
#define SYSEX2_MIXER_INPUT_FLAG_WRITES(X)                                \
    X(SetMixerInputMute, ChannelTag::mute)                               \
    X(SetMixerInputStereo, ChannelTag::stereo)                           \
    X(SetMixerInputSolo, ChannelTag::solo)

// Operations the second generation does not carry: they answer at once with
// a fixed value and send nothing; those of the first generation's layout
// modes and its single mixer meter read also say on standard output that
// they are not implemented. X(operation, result, parameters, arguments,
// answer, whether the line is written).
#define SYSEX2_FIXED_ANSWERS(X)                                                                      \
    X(AudioBitDepth, int, (), (), 5, false)                                                          \
    X(SetAudioBitDepth, bool, (int bitDepth), (bitDepth), true, false)                               \
    X(SetupBase, bool, (), (), true, false)                                                          \
    X(VantorMode, int, (), (), 0, true)                                                              \
    X(SetupVantorBase, bool, (), (), false, true)                                                    \
    X(SetupVantorMode, bool, (int mode), (mode), false, true)                                        \
    X(PellinMode, int, (), (), 0, true)                                                              \
    X(SetupPellinBase, bool, (), (), false, true)                                                    \
    X(SetupPellinMode, bool, (int mode), (mode), false, true)                                        \
    X(GetMixerMeterValue, std::vector<double>, (int portId, int mixerOutputNumber, int meterGroup),  \
      (portId, mixerOutputNumber, meterGroup), std::vector<double>{}, true)                          \
    X(MidiRecoveryMode, bool, (), (), false, false)                                                  \
    X(SetMidiRecoveryMode, bool, (bool on), (on), true, false)                                       \
    X(RecoveryFlags, int, (), (), 0, false)                                                          \
    X(SetRecoveryFlags, bool, (int flags), (flags), true, false)                                     \
    X(RecoveryChannels, int, (), (), 0, false)                                                       \
    X(SetRecoveryChannels, bool, (int channels), (channels), true, false)                            \
    X(RecoveryPorts, std::vector<int>, (), (), (std::vector<int>(17, 0)), false)                     \
    X(SetRecoveryPorts, bool, (std::vector<int> ports), (ports), true, false)                        \
    X(AutoRoute, bool, (), (), true, false)
