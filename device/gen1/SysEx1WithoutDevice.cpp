// Operations of the device interface that the first generation lacks. They
// answer at once, in a fixed way, and never reach the interface.

#include "device/gen1/SysEx1Device.h"

namespace Corvane
{

namespace
{
template <typename T>
std::future<T> ready(T value)
{
    std::promise<T> promise;
    promise.set_value(std::move(value));
    return promise.get_future();
}

// A logged default: the caller learns through the log that the interface
// has no such setting, and gets the zero value.
template <typename T>
std::future<T> notImplemented(T value = T{})
{
    traceLine("Entering");
    std::promise<T> promise;
    auto future = promise.get_future();
    LogStream::create(LogLevel::WARN) << "Function not implemented";
    promise.set_value(std::move(value));
    traceLine("Returning");
    return future;
}

template <typename T>
std::future<T> tracedConstant(T value)
{
    traceLine("Entering");
    auto future = ready(std::move(value));
    traceLine("Returning");
    return future;
}
} // namespace

void SysEx1Device::EraseRebootBL()
{
    LogStream::create(LogLevel::WARN) << "Function not implemented";
}

void SysEx1Device::Shutdown()
{
    LogStream::create(LogLevel::WARN) << "Function not implemented";
}

std::future<long> SysEx1Device::DevUserData()
{
    return notImplemented<long>(0);
}

std::future<bool> SysEx1Device::SetDevUserData(long)
{
    return notImplemented<bool>(false);
}

std::future<int> SysEx1Device::PresetNumber()
{
    return notImplemented<int>(0);
}

std::future<std::string> SysEx1Device::PresetName()
{
    return notImplemented<std::string>();
}

std::future<std::string> SysEx1Device::PresetName(int)
{
    traceLine("Entering");
    return static_cast<CorvaneDevice*>(this)->PresetName();
}

std::future<bool> SysEx1Device::SetPresetName(std::string)
{
    return notImplemented<bool>(false);
}

std::future<std::string> SysEx1Device::USBHMIDISerialNum(int, int)
{
    return notImplemented<std::string>();
}

std::future<int> SysEx1Device::PresetMax()
{
    // Older interfaces hold one set of settings: one "preset".
    return tracedConstant(1);
}

std::future<bool> SysEx1Device::PortHasInput(int)
{
    return tracedConstant(true);
}

std::future<bool> SysEx1Device::PortHasOutput(int)
{
    return tracedConstant(true);
}

std::future<std::string> SysEx1Device::USBHostSerialNumber(int)
{
    return ready(std::string());
}

std::future<std::string> SysEx1Device::USBReserveSerialNumber(int)
{
    return ready(std::string());
}

std::future<CorvaneDevice::MidiGobBlock> SysEx1Device::MidiGob(int)
{
    MidiGobBlock block{};
    block.channel1 = 1;
    block.channel2 = 1;
    block.channel3 = 1;
    block.channel4 = 1;
    return ready(block);
}

std::future<bool> SysEx1Device::SetMidiGob(int, MidiGobBlock)
{
    return ready(false);
}

} // namespace Corvane
