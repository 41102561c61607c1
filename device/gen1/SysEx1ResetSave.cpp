// Restarting a first-generation interface, and saving, restoring and erasing
// its settings. The interface keeps one set of settings, so the preset
// arguments of the interface operations are not sent.

#include "device/gen1/SysEx1Device.h"

namespace Corvane
{

namespace
{
constexpr int saveCode = 1;
constexpr int restoreCode = 2;
constexpr int eraseCode = 3;
} // namespace

std::future<bool> SysEx1Device::Reset(bool toApplication)
{
    auto request = std::make_shared<SysEx1Message>();
    request->command = SysEx1Commands::Reset.request;
    request->data = {static_cast<uint8_t>(toApplication ? 1 : 2)};
    // The interface restarts; whatever it answers first is of no use.
    sendMessage(request, [](std::shared_ptr<SysExMessage>) {}, std::nullopt);
    return makeReadyFuture(true);
}

std::future<bool> SysEx1Device::SaveRestore(int code)
{
    checkSevenBitField(code, 1, "Save and restore code");
    return sendSet(SysEx1Commands::SaveRestore, {static_cast<uint8_t>(code)});
}

namespace
{
// The commands return nothing: they give the interface up to the reply
// deadline to confirm, so that a following request finds the work done.
template <typename Send>
void awaitCommand(Send send)
{
    traceLine("Entering");
    send().wait_for(SysEx1Device::replyDeadline);
    traceLine("Returning");
}
} // namespace

void SysEx1Device::RebootApp()
{
    awaitCommand([this] { return Reset(true); });
}

void SysEx1Device::RebootBL()
{
    awaitCommand([this] { return Reset(false); });
}

void SysEx1Device::EraseRebootApp()
{
    awaitCommand([this] { return SaveRestore(eraseCode); });
}

void SysEx1Device::SaveGlobalAndPreset(unsigned char)
{
    awaitCommand([this] { return SaveRestore(saveCode); });
}

void SysEx1Device::SaveGlobal()
{
    awaitCommand([this] { return SaveRestore(saveCode); });
}

void SysEx1Device::SavePreset(unsigned char)
{
    awaitCommand([this] { return SaveRestore(saveCode); });
}

void SysEx1Device::RestoreGlobalAndPreset(unsigned char)
{
    awaitCommand([this] { return SaveRestore(restoreCode); });
}

void SysEx1Device::RestoreGlobal()
{
    awaitCommand([this] { return SaveRestore(restoreCode); });
}

void SysEx1Device::RestorePreset(unsigned char)
{
    awaitCommand([this] { return SaveRestore(restoreCode); });
}

} // namespace Corvane
