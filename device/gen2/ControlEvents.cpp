// Control events: what one control port or panel button does, as the page
// sees it (one SystemEventBlock with a scene mode) and as the interface keeps
// it (a main and a companion record per scene). Reading takes scene A's two
// records and scene B's main record; writing sends both scenes.
#include "device/gen2/ControlEventRecord.h"
#include "device/gen2/FeatureRequest.h"
#include "device/gen2/SysEx2Device.h"
#include "device/sysex/AnswerWithin.h"
#include "device/sysex/Logger.h"

#include <iostream>
#include <stdexcept>

namespace Corvane
{

namespace
{

using Block = CorvaneDevice::SystemEventBlock;

// A reply without this parameter decodes as the default block, so a missing record reads as no
// action.
Block recordOf(const SysEx2Message& reply, uint8_t id)
{
    const auto* value = replyValue(reply, id);
    return decodeSystemEventBlock(value ? *value : std::vector<uint8_t>{});
}

// Scene A's main record against scene B's: which scene mode the two make.
void takeSceneMode(Block& result, const Block& a, const Block& b)
{
    // Inverts the scene numbers that controlEventRecords writes: B then A is toggle, A and A is
    // always A, B and B is always B. Both modes 0 is tested first, so two idle records read as no
    // action whatever numbers they carry. Any other pair keeps the mode and number scene A's
    // record decoded with, since result starts as a copy of it.
    if (a.sceneChangeMode == 0 && b.sceneChangeMode == 0)
        result.sceneChangeMode = 0;
    else if (a.sceneChangeNumber == sceneA && b.sceneChangeNumber == sceneA)
        result.sceneChangeMode = 2, result.sceneChangeNumber = sceneA;
    else if (a.sceneChangeNumber == sceneB && b.sceneChangeNumber == sceneB)
        result.sceneChangeMode = 3, result.sceneChangeNumber = sceneB;
    else if (a.sceneChangeNumber == sceneB && b.sceneChangeNumber == sceneA)
        result.sceneChangeMode = 1, result.sceneChangeNumber = sceneA;
}

// Returns null for a mode outside 0 to 3, and then nothing is printed.
const char* sceneModeText(int mode)
{
    switch (mode)
    {
    case 0:
        return "Scene mode: No Action";
    case 1:
        return "Scene mode: Toggle";
    case 2:
        return "Scene mode: Always A";
    case 3:
        return "Scene mode: Always B";
    default:
        return nullptr;
    }
}

} // namespace

std::future<Block> SysEx2Device::ControlEvent(int port)
{
    // This is the same input bound that controlEventWriteProblem applies, but a read throws where
    // a write returns a refusal.
    if (port < 0 || (port >= firstButtonPort && port - (firstButtonPort - 1) > maxFeatureByte))
        throw std::out_of_range("control input " + std::to_string(port) + " does not fit its argument byte");

    // Without the model in time the two-scene layout is the safe guess for a read.
    auto modelAnswer = ModelNumber();
    std::string model;
    if (modelAnswer.wait_for(compositeWait) == std::future_status::ready)
        model = modelAnswer.get();

    std::cout << "Getting control event for port " << port << (port < firstButtonPort ? " (external)" : " (button)")
              << std::endl;

    const ControlEventTarget target = controlEventTarget(port, model);
    auto promise = std::make_shared<std::promise<Block>>();
    auto future = promise->get_future();
    // Scene B is requested only from inside scene A's reply handler. A scene A reply of the wrong
    // type fulfils the future with the default block, and scene B is never asked.
    sendRequest(makeControlEventRequest(target, sceneA), [this, promise, target](
                                                             const std::shared_ptr<SysEx2Message>& replyA) {
        if (!isReturnedValues(*replyA))
        {
            defaultLogger.with("response type", replyA->opcode)
                .errorLine("SysEx2Device::ControlEvent received response with wrong type for Scene A");
            promise->set_value(defaultSystemEventBlock());
            return;
        }
        const Block mainA = recordOf(*replyA, target.mainParm);
        const Block companionA = recordOf(*replyA, target.companionParm);
        // Scene A's records are captured by value, so the inner handler needs nothing from the
        // outer one.
        sendRequest(makeControlEventRequest(target, sceneB), [promise, target, mainA, companionA](
                                                                 const std::shared_ptr<SysEx2Message>& replyB) {
            Block result = mainA;
            // A companion arm of 2 is how a written arm of 3 is stored, so it reads back as 3.
            if (companionA.failoverArm == 2)
                result.failoverArm = 3;
            if (isReturnedValues(*replyB))
                takeSceneMode(result, mainA, recordOf(*replyB, target.mainParm));
            else
            {
                defaultLogger.with("response type", replyB->opcode)
                    .infoLine("SysEx2Device::ControlEvent: Scene B unavailable, using Scene A only");
                // Without scene B the modes cannot be told apart, so the mode falls back to no
                // action while the scene number stays as scene A's record gave it.
                result.sceneChangeMode = 0;
            }
            promise->set_value(result);
        });
    });
    return future;
}

std::future<bool> SysEx2Device::SetControlEventHelper(int port, int scene, Block block, const std::string& model)
{
    constexpr const char* operation = "SysEx2Device::SetControlEventHelper";
    // Validation runs here as well, so each scene's write is checked whichever caller sends it.
    if (scene != sceneA && scene != sceneB)
        return refuseWrite(operation, "scene " + std::to_string(scene) + " is neither 1 (A) nor 2 (B)");
    if (auto problem = controlEventWriteProblem(port, block); !problem.empty())
        return refuseWrite(operation, problem);

    const ControlEventTarget target = controlEventTarget(port, model);
    if (const char* text = sceneModeText(block.sceneChangeMode))
        std::cout << text << std::endl;
    // Each record is encoded with the scene number that controlEventRecords chose for its scene
    // item, and both go out in one write addressed to this scene.
    const ControlEventRecords records = controlEventRecords(port, scene, block);
    auto request = makeFeatureWrite({{target.mainParm, encodeSystemEventBlock(records.mainN, model, records.main)},
                                     {target.companionParm,
                                      encodeSystemEventBlock(records.companionN, model, records.companion)}},
                                    controlEventArguments(target, scene));

    auto promise = std::make_shared<std::promise<bool>>();
    auto future = promise->get_future();
    sendRequest(request, [promise, port, scene, presetMode = block.presetLoadMode,
                          presetNumber = block.presetLoadNumber](const std::shared_ptr<SysEx2Message>& reply) {
        // The future reports only whether the interface accepted the write; the preset values
        // logged are the ones the block asked for.
        const bool ok = isAccepted(*reply);
        defaultLogger.with("port", port)
            .with("scene", scene)
            .with("presetMode", presetMode)
            .with("presetNum", presetNumber)
            .with("respType", reply->opcode)
            .with("ackErr", static_cast<int>(reply->errorCode))
            .with("ok", ok)
            .infoLine("SetControlEventHelper response");
        promise->set_value(ok);
    });
    return future;
}

// Both scenes are written with the layout of one model answer: records of
// two layouts on one input would not read back as one control event.
std::future<bool> SysEx2Device::SetControlEvent(int port, Block block)
{
    // This check runs before the model is asked, so a bad block is refused without a round trip.
    constexpr const char* operation = "SysEx2Device::SetControlEvent";
    if (auto problem = controlEventWriteProblem(port, block); !problem.empty())
        return refuseWrite(operation, problem);

    auto modelAnswer = ModelNumber();
    // Unlike a read, a write refuses to guess the layout when the model does not answer in time.
    if (modelAnswer.wait_for(compositeWait) != std::future_status::ready)
        return refuseWrite(operation, "the interface did not tell its model in time, so its record layout is unknown");
    const std::string model = modelAnswer.get();

    // Both scenes are sent before either answer is awaited, and each then gets its own
    // compositeWait.
    auto first = SetControlEventHelper(port, sceneA, block, model);
    auto second = SetControlEventHelper(port, sceneB, block, model);
    // A scene that does not answer in time counts as not written.
    const bool firstOk = answerWithin(first, compositeWait).value_or(false);
    const bool secondOk = answerWithin(second, compositeWait).value_or(false);
    for (const auto& [ok, name] : {std::pair{firstOk, "A"}, std::pair{secondOk, "B"}})
        if (!ok)
            defaultLogger.with("port", port).errorLine(std::string(operation) + ": scene " + name
                                                       + " was not written");
    // Returns true only when both scenes were accepted; a scene A write that succeeded is not
    // undone when scene B fails.
    return makeReadyFuture(firstOk && secondOk);
}

} // namespace Corvane
