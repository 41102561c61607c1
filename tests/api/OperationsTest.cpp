/*
 * Drives every operation of the API tables through `call` with a programmable device and checks
 * what it prints, the reply text, the reply index, how often the device slot was called and the
 * arguments it received. The case tables from OperationCases.h supply each operation's parameters,
 * slot accessor, programmed answer and expected texts, so one loop per test covers a whole table.
 * Firmware operations also go through a stub device manager and a breadcrumb recorder, both
 * installed as global seams by `FirmwareSeams` for the span of one test or loop iteration. The
 * deadline test spreads the waiting cases over sixteen threads that take indices from one shared
 * atomic counter.
 */
#include "OperationCases.h"
#include "TableCall.h"

#include "api/ApiFunction.h"
#include "api/FirmwareManager.h"
#include "api/OperationForms.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>

using namespace ApiTest;
using namespace std::chrono_literals;
using Corvane::ProgrammableDevice;
using Lines = std::vector<std::string>;

namespace
{

// Far past the operations' 500 ms deadline, and well inside it, so that a
// loaded machine cannot turn one into the other.
constexpr auto pastTheDeadline = 1500ms;
constexpr auto insideTheDeadline = 100ms;
// Lower bound for a late call's elapsed time in the deadline test, and upper bound for a failing
// call's elapsed time in the failure test.
constexpr auto operationsDeadline = 500ms;
// Operations waiting at the same time in the deadline test.
constexpr std::size_t parallelCalls = 16;

// Builds the single printed line an operation must produce when it fails, e.g.
// failureLine("GetPortCount", "no device to call") gives "API call GetPortCount failed: no device
// to call".
std::string failureLine(const std::string& operation, const std::string& text)
{
    return "API call " + operation + " failed: " + text;
}

// The text comes from the standard library's own future_error rather than a literal, because
// what() text differs between implementations; it must equal what the operation prints when the
// device abandons its promise.
std::string brokenPromiseText()
{
    return std::future_error(std::future_errc::broken_promise).what();
}

// A device manager stand-in that answers with a fixed verdict and remembers
// what it was given.
class StubFirmwareManager : public FirmwareManager
{
public:
    // The verdict is fixed for the object's life: every future it hands back is already ready with
    // it.
    explicit StubFirmwareManager(bool accepts) : accepts(accepts) {}

    // Tagged "download" so `calls` records "download <url>", the form the firmware test expects.
    std::future<bool> downloadFirmware(std::shared_ptr<CorvaneDevice> device, std::string url) override
    {
        return answer("download", device, url);
    }
    // Tagged "file" so `calls` records "file <path>".
    std::future<bool> setFirmwareUpdateFile(std::shared_ptr<CorvaneDevice> device, std::string path) override
    {
        return answer("file", device, path);
    }

    // One entry per manager call, in order; the firmware test expects exactly one per operation.
    std::vector<std::string> calls;
    // Lets a test check that the operation passed on the very device it was given, not another
    // one.
    std::shared_ptr<CorvaneDevice> lastDevice;
    // Set after construction. When true, `answer` throws only after recording the call, so the
    // test still sees the call and the device.
    bool throws = false;

private:
    // Records first and decides second, so a throwing manager and a refusing one leave the same
    // trace in `calls` and `lastDevice`.
    std::future<bool> answer(const std::string& what, const std::shared_ptr<CorvaneDevice>& device,
                             const std::string& source)
    {
        calls.push_back(what + " " + source);
        lastDevice = device;
        if (throws)
            throw std::runtime_error("firmware folder is not writable");
        return Corvane::makeReadyFuture(accepts);
    }

    bool accepts;
};

// Installs a manager and a breadcrumb recorder for one test.
class FirmwareSeams
{
public:
    // The sink lambda captures `this`, so the object must outlive every call it observes; each
    // test keeps it as a local that spans its calls.
    explicit FirmwareSeams(std::shared_ptr<FirmwareManager> manager)
    {
        setFirmwareManager(std::move(manager));
        setBreadcrumbSink([this](const std::string& category, const std::string& message) {
            breadcrumbs.push_back(category + ": " + message);
        });
    }
    // Resets both seams to null so the next test or loop iteration starts with no manager and no
    // sink left over from this one.
    ~FirmwareSeams()
    {
        setFirmwareManager(nullptr);
        setBreadcrumbSink(nullptr);
    }
    // Entries read "category: message", e.g. "firmware: RebootBL".
    Lines breadcrumbs;
};

} // namespace

// A multiset keeps duplicates. The two firmware operations are added by hand because their own
// test covers them. The first check catches a table name with no case or a case with no table
// name; the second catches a name given two cases, e.g. "GetPortType" in both the waiting and
// command cases leaves the sets equal but the sizes one apart.
TEST(ApiOperations, EveryOperationOfTheTablesHasExactlyOneCase)
{
    std::multiset<std::string> covered;
    for (const auto& c : waitingCases())
        covered.insert(c.operation);
    for (const auto& c : commandCases())
        covered.insert(c.operation);
    for (const auto& c : acknowledgedCases())
        covered.insert(c.operation);
    covered.insert("DownloadFirmware");
    covered.insert("LoadLocalFirmware");
    std::set<std::string> names;
    for (const auto* rows : {&deviceApiRows(), &audioApiRows(), &midiApiRows(), &ethernetApiRows()})
        for (const auto& row : *rows)
            names.insert(row.name);
    EXPECT_EQ(std::set<std::string>(covered.begin(), covered.end()), names);
    EXPECT_EQ(covered.size(), names.size()) << "an operation has two cases";
}

TEST(ApiOperations, ReadyAnswerReadsCallsAndReplies)
{
    for (const auto& c : waitingCases())
    {
        SCOPED_TRACE(c.operation);
        auto device = std::make_shared<ProgrammableDevice>();
        // The answer is programmed before the call, so the operation finds its result ready and no
        // deadline is involved.
        c.answer(*device);
        const auto outcome = call(c.operation, c.parameters, device);
        // No printed lines means no failure and no argument-reading report.
        EXPECT_EQ(outcome.lines, Lines{});
        EXPECT_EQ(outcome.index, testOperationIndex);
        EXPECT_EQ(outcome.reply, c.expectedReply);
        EXPECT_EQ(c.slot(*device).callCount(), 1);
        EXPECT_EQ(c.arguments(*device), c.expectedArguments);
    }
}

TEST(ApiOperations, AnswerPastTheDeadlineLeavesOnlyTheIndexAndInTimeGivesTheValue)
{
    // The operations wait side by side, so the whole table takes a few
    // deadlines, not one per operation. A late device is dropped unanswered:
    // its destructor breaks the pending promise, which the operation, long
    // gone, never sees.
    struct Result
    {
        Outcome late;
        Outcome inTime;
    };
    // Results are sized in advance, so each thread writes only the slot of the index it took and
    // no lock is needed.
    const auto cases = waitingCases();
    std::vector<Result> results(cases.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < parallelCalls; ++t)
    {
        threads.emplace_back([&] {
            // Each next++ is one atomic fetch, so each index goes to exactly one thread; a thread
            // stops once the counter has passed the table's end.
            for (std::size_t i = next++; i < cases.size(); i = next++)
            {
                const auto& c = cases[i];
                // A fresh device per call, so the late and the timely run do not share a slot or
                // its call count.
                auto lateDevice = std::make_shared<ProgrammableDevice>();
                c.answer(*lateDevice);
                c.slot(*lateDevice).late(pastTheDeadline);
                results[i].late = call(c.operation, c.parameters, lateDevice, false);

                auto timelyDevice = std::make_shared<ProgrammableDevice>();
                c.answer(*timelyDevice);
                c.slot(*timelyDevice).late(insideTheDeadline);
                results[i].inTime = call(c.operation, c.parameters, timelyDevice, false);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(cases[i].operation);
        // A late answer leaves the reply without a value, but its index is still written.
        EXPECT_EQ(results[i].late.reply, "");
        EXPECT_EQ(results[i].late.index, testOperationIndex);
        // Elapsed at least the deadline shows the operation really waited before giving up, rather
        // than returning early.
        EXPECT_GE(results[i].late.elapsed, operationsDeadline);
        EXPECT_EQ(results[i].inTime.reply, cases[i].expectedReply);
    }
}

TEST(ApiOperations, DeviceFailuresBecomeOneFailureLineAndNoValue)
{
    struct Mode
    {
        const char* what;
        std::function<void(Corvane::Programmable::OperationSlot&)> program;
        std::string text;
    };
    // Each mode pairs a way of breaking the slot with the text that must follow "failed: "; a
    // thrown int, which is no std::exception, must appear as "unknown exception".
    const std::vector<Mode> modes = {
        {"future holds an error", [](auto& slot) { slot.throws(std::runtime_error("device fault")); },
         "device fault"},
        {"promise abandoned", [](auto& slot) { slot.abandons(); }, brokenPromiseText()},
        {"call throws", [](auto& slot) { slot.throwsAtCall(std::runtime_error("SysEx1 function called")); },
         "SysEx1 function called"},
        {"call throws a non-standard exception", [](auto& slot) { slot.throwsAtCall(std::make_exception_ptr(7)); },
         "unknown exception"},
    };
    for (const auto& mode : modes)
    {
        for (const auto& c : waitingCases())
        {
            SCOPED_TRACE(std::string(mode.what) + ": " + c.operation);
            auto device = std::make_shared<ProgrammableDevice>();
            c.answer(*device);
            mode.program(c.slot(*device));
            const auto outcome = call(c.operation, c.parameters, device);
            EXPECT_EQ(outcome.lines, Lines{failureLine(c.operation, mode.text)});
            EXPECT_EQ(outcome.reply, "");
            EXPECT_EQ(outcome.index, testOperationIndex);
            // Failures are reported as soon as they happen, without waiting out the deadline.
            EXPECT_LT(outcome.elapsed, operationsDeadline);
        }
    }
}

TEST(ApiOperations, CommandsCallTheirDeviceOperationAndReplyWithoutValue)
{
    for (const auto& c : commandCases())
    {
        SCOPED_TRACE(c.operation);
        // A new seam per command, so each command's breadcrumbs are checked from empty and no
        // manager is installed.
        FirmwareSeams seams(nullptr);
        auto device = std::make_shared<ProgrammableDevice>();
        const auto outcome = call(c.operation, c.parameters, device);
        EXPECT_EQ(outcome.lines, Lines{});
        EXPECT_EQ(outcome.reply, "");
        EXPECT_EQ(outcome.index, testOperationIndex);
        EXPECT_EQ(c.slot(*device).callCount(), 1);
        EXPECT_EQ(c.arguments(*device), c.expectedArguments);

        // Only RebootBL and UpdateFirmware leave breadcrumbs; the path in UpdateFirmware's crumb
        // has to match the parameter its command case gives.
        const Lines expectedCrumbs = c.operation == "RebootBL"         ? Lines{"firmware: RebootBL"}
                                     : c.operation == "UpdateFirmware" ? Lines{"firmware: UpdateFirmware: /fw/unit.mid"}
                                                                       : Lines{};
        EXPECT_EQ(seams.breadcrumbs, expectedCrumbs);

        // A second device whose slot throws at call time: a command that cannot be offered must
        // become a failure line with no reply.
        auto failing = std::make_shared<ProgrammableDevice>();
        c.slot(*failing).throwsAtCall(std::runtime_error("not offered"));
        const auto failed = call(c.operation, c.parameters, failing);
        EXPECT_EQ(failed.lines, Lines{failureLine(c.operation, "not offered")});
        EXPECT_EQ(failed.reply, "");
    }
}

TEST(ApiOperations, MissingOrMistypedParametersNeverCrashAnyOperation)
{
    auto manager = std::make_shared<StubFirmwareManager>(true);
    FirmwareSeams seams(manager);
    // Three shapes per operation: no parameters at all, scalars of every wrong type, and
    // dictionaries or arrays where other values are expected.
    const std::vector<Parameters> shapes = {
        {},
        {S("x"), doubleValue(2.5), B(true), CefValue::Create(), intArray({1})},
        {objectOf({{"filters", I(3)}, {"channel", S("x")}}), objectOf({}), objectOf({{"filters", S("y")}}),
         arrayOf({S("x")})},
    };
    for (const auto* rows : {&deviceApiRows(), &audioApiRows(), &midiApiRows(), &ethernetApiRows()})
    {
        for (const auto& row : *rows)
        {
            for (const auto& shape : shapes)
            {
                SCOPED_TRACE(row.name);
                auto device = std::make_shared<ProgrammableDevice>();
                const auto outcome = call(row.name, shape, device);
                EXPECT_EQ(outcome.index, testOperationIndex);
                // rfind with position 0 tests for a prefix: argument-reading reports may be
                // printed, but no line may begin "API call", the start of a failure line.
                for (const auto& line : outcome.lines)
                    EXPECT_EQ(line.rfind("API call", 0), std::string::npos) << line;
            }
            // No device at all is a failure line, not a crash.
            const auto outcome = call(row.name, {}, nullptr);
            EXPECT_EQ(outcome.index, testOperationIndex);
        }
    }
}

TEST(ApiOperations, MissingParametersReadAsDefaultsAndAreReported)
{
    struct Case
    {
        OperationCase operation;
        Lines lines;
    };
    // Each expected report ends with a number the reader prints for what it received; the test
    // compares it as text only.
    const std::string noInt = "GetIntArgument: Looking for int, received ";
    // Worked example: GetPortType given the string "3" reads 0, so the device sees "0", yet its
    // programmed 2 still comes back as reply "2". In SetFilterChannelIn the array [1, "x", 3]
    // loses its non-int, so the device gets [1, 3] with one report.
    const std::vector<Case> cases = {
        {row<&Ops::PortType>("GetPortType", {S("3")}, 2, "0", "2"), {noInt + "5"}},
        {row<&Ops::SetPortName>("SetPortName", {I(3)}, true, "3, ''", "true"),
         {"GetStringArgument: Looking for string, received 0"}},
        {row<&Ops::SetEthPortNumberR>("SetEthPortNumberR", {I(1), doubleValue(5004.5)}, true, "1, 0", "true"),
         {noInt + "4"}},
        {row<&Ops::SetEthStaticIP>("SetEthCurrentIp", {I(0), S("a"), S("b")}, true, "0, ['a', 'b', '']", "true"),
         {"GetStringArgument: Looking for string, received 0"}},
        {row<&Ops::SetUSBReservation>("SetUSBReservation", {I(2)}, true, "2, 0, 0, true", "true"),
         {noInt + "0", noInt + "0"}},
        {row<&Ops::SetFilterChannelIn>("SetFilterChannelIn", {I(1), I(2), arrayOf({I(1), S("x"), I(3)})}, true,
                                       "1, 2, [1, 3]", "true"),
         {"GetVectorOfIntsArgument: Looking for int, received 5"}},
        {row<&Ops::SetPortRoute>("SetPortRoute", {I(1), I(4)}, true, "1, []", "true"),
         {"GetVectorOfIntsArgument: Looking for list, received 3"}},
        {row<&Ops::SetRemapChannelIn>("SetRemapChannelIn", {I(1), I(2), I(3)}, true, "1, 2, {}", "true"),
         {"GetMapOfIntsArgument: Looking for list (dictionary), received 3"}},
        {row<&Ops::AMPLookupTableSet>("SetAMPLookupTable", {I(0), I(1), arrayOf({I(4), doubleValue(5.5), I(6)})},
                                      true, "0, 1, [4, 6]", "true"),
         {"GetVectorOfIntsArgument: Looking for int, received 4"}},
        {row<&Ops::PresetNameOf>("GetPresetName", {}, std::string("Init"), "0", "'Init'"), {noInt + "0"}},
        {row<&Ops::SetDevName>("SetDevName", {I(5)}, true, "''", "true"),
         {"GetStringArgument: Looking for string, received 3"}},
        // The first generation's remap with its channel missing: channel 0, reported.
        {row<&Ops::SetRemapChannelOutSysEx1>("SetRemapChannelOutSysEx1",
                                             {I(1), I(2), objectOf({{"filters", arrayOf({I(4), S("x")})}})}, true,
                                             "1, 2, [4] channel 0", "true"),
         {"GetRemapArgument: Looking for int in \"filters\", received 5",
          "GetRemapArgument: Looking for int under \"channel\", received 0"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.operation.operation);
        auto device = std::make_shared<ProgrammableDevice>();
        // These calls still reach the device, so its answer must be programmed for the reply to
        // hold a value.
        c.operation.answer(*device);
        const auto outcome = call(c.operation.operation, c.operation.parameters, device);
        EXPECT_EQ(outcome.lines, c.lines);
        EXPECT_EQ(outcome.reply, c.operation.expectedReply);
        EXPECT_EQ(c.operation.arguments(*device), c.operation.expectedArguments);
    }
}

TEST(ApiOperations, WritesWithoutTheirDictionaryDoNotCallTheDevice)
{
    const std::string noDictionary = "GetDictionaryArgument: Looking for dictionary, received ";
    struct Case
    {
        OperationCase operation;
        Lines lines;
    };
    // Expected arguments and reply in these rows stay empty and unused; the loop checks only the
    // printed report, an empty reply and a call count of zero.
    const std::vector<Case> cases = {
        {row<&Ops::SetPanelButtonConfiguration>("SetPanelButtonConfiguration", {I(1), S("x")}, true, "", ""),
         {noDictionary + "5"}},
        {row<&Ops::SetCCProcessorIn>("SetCCProcessorIn", {I(1), I(0)}, true, "", ""), {noDictionary + "0"}},
        {row<&Ops::AMPOpConnectionSet>("SetAMPOpConnection", {I(1), I(2)}, true, "", ""), {noDictionary + "3"}},
        {row<&Ops::AMPOpModify2x8Set>("SetAMPOpModify2x8", {I(1), I(0)}, true, "", ""), {noDictionary + "0"}},
        {row<&Ops::SetRemapChannelInSysEx1>("SetRemapChannelInSysEx1", {I(1), I(2)}, true, "", ""),
         {noDictionary + "0"}},
        // A remap whose filter list is missing must not be read from nothing.
        {row<&Ops::SetRemapChannelInSysEx1>("SetRemapChannelInSysEx1", {I(1), I(2), objectOf({{"channel", I(9)}})},
                                            true, "", ""),
         {"GetRemapArgument: Looking for list (dictionary) under \"filters\", received 0"}},
        {row<&Ops::SetRemapChannelOutSysEx1>("SetRemapChannelOutSysEx1",
                                             {I(1), I(2), objectOf({{"filters", I(4)}, {"channel", I(9)}})}, true,
                                             "", ""),
         {"GetRemapArgument: Looking for list (dictionary) under \"filters\", received 3"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.operation.operation);
        auto device = std::make_shared<ProgrammableDevice>();
        // No answer is programmed: the device must never be reached, so none is needed.
        const auto outcome = call(c.operation.operation, c.operation.parameters, device);
        EXPECT_EQ(outcome.lines, c.lines);
        EXPECT_EQ(outcome.reply, "");
        EXPECT_EQ(c.operation.slot(*device).callCount(), 0);
    }
}

TEST(ApiOperations, RemapKeyThatIsNotANumberFailsBeforeTheDevice)
{
    for (const char* operation : {"SetRemapChannelIn", "SetRemapChannelOut"})
    {
        SCOPED_TRACE(operation);
        auto device = std::make_shared<ProgrammableDevice>();
        // Key "1" parses, "a" does not; one bad key refuses the whole write.
        const auto outcome = call(operation, {I(1), I(2), objectOf({{"1", I(5)}, {"a", I(2)}})}, device);
        EXPECT_EQ(outcome.lines, Lines{failureLine(operation, "remap key \"a\" is not a number")});
        EXPECT_EQ(outcome.reply, "");
        // Both slots are summed because the loop covers both operations; neither may have been
        // called.
        EXPECT_EQ(device->ops.SetRemapChannelIn.callCount() + device->ops.SetRemapChannelOut.callCount(), 0);
    }
}

TEST(ApiOperations, PresetTheFrameCannotCarryIsRefusedAndNothingIsSent)
{
    const std::vector<OperationCase> cases = {
        commandRow<&Ops::SavePreset>("SavePreset", {}, ""),
        commandRow<&Ops::RestorePreset>("RestorePreset", {}, ""),
        row<&Ops::PresetNameOf>("GetPresetName", {}, std::string("x"), "", ""),
        row<&Ops::BackupPresets>("BackupPresets", {}, true, "", ""),
    };
    for (const auto& c : cases)
    {
        // Values just above, far above and below the 0 to 127 range; each must be refused before
        // the device.
        for (const int preset : {128, 258, -1})
        {
            SCOPED_TRACE(c.operation + " " + std::to_string(preset));
            auto device = std::make_shared<ProgrammableDevice>();
            c.answer(*device);
            // The path string is the second parameter for BackupPresets; the other operations
            // leave it unread.
            const auto outcome = call(c.operation, {I(preset), S("/b/x.syx")}, device);
            EXPECT_EQ(outcome.lines,
                      Lines{failureLine(c.operation, "preset number " + std::to_string(preset) +
                                                         " is outside 0 to 127; nothing was sent")});
            EXPECT_EQ(outcome.reply, "");
            EXPECT_EQ(c.slot(*device).callCount(), 0);
        }
    }
    // The edges of the range still go through.
    auto device = std::make_shared<ProgrammableDevice>();
    EXPECT_EQ(call("SavePreset", {I(127)}, device).lines, Lines{});
    EXPECT_EQ(call("RestorePreset", {I(0)}, device).lines, Lines{});
    EXPECT_EQ(argumentsOf<&Ops::SavePreset>(*device), "127");
    EXPECT_EQ(argumentsOf<&Ops::RestorePreset>(*device), "0");
}

TEST(ApiOperations, FirmwareHandedToTheDeviceManagerAndItsRefusalReachesThePage)
{
    struct Case
    {
        const char* operation;
        bool accepts;
        bool throws;
        std::string call;
        Lines lines;
        std::string reply;
        Lines breadcrumbs;
    };
    const std::string url = "https://example.invalid/fw.mid";
    // A refusal gives a failure line and reply "false"; acceptance gives no line and an empty
    // reply. A throwing manager's message becomes the failure text. Only DownloadFirmware leaves a
    // breadcrumb.
    const std::vector<Case> cases = {
        {"DownloadFirmware", true, false, "download " + url, {}, "", {"firmware: DownloadFirmware: " + url}},
        {"DownloadFirmware", false, false, "download " + url,
         {failureLine("DownloadFirmware", "the device manager refused the firmware download \"" + url + "\"")},
         "false", {"firmware: DownloadFirmware: " + url}},
        {"LoadLocalFirmware", true, false, "file " + url, {}, "", {}},
        {"LoadLocalFirmware", false, false, "file " + url,
         {failureLine("LoadLocalFirmware", "the device manager refused the firmware file \"" + url + "\"")},
         "false", {}},
        {"LoadLocalFirmware", true, true, "file " + url,
         {failureLine("LoadLocalFirmware", "firmware folder is not writable")}, "false", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.operation) + (c.accepts ? " accepted" : " refused"));
        auto manager = std::make_shared<StubFirmwareManager>(c.accepts);
        manager->throws = c.throws;
        FirmwareSeams seams(manager);
        auto device = std::make_shared<ProgrammableDevice>();
        const auto outcome = call(c.operation, {S(url)}, device);
        EXPECT_EQ(manager->calls, Lines{c.call});
        // Same pointer: the manager was handed the test's own device.
        EXPECT_EQ(manager->lastDevice, device);
        EXPECT_EQ(outcome.lines, c.lines);
        EXPECT_EQ(outcome.reply, c.reply);
        EXPECT_EQ(outcome.index, testOperationIndex);
        EXPECT_EQ(seams.breadcrumbs, c.breadcrumbs);
        // Firmware always goes to the manager, never to the device's own update slot.
        EXPECT_EQ(device->ops.UpdateFirmware.callCount(), 0);
    }

    // Without a device manager nothing can take the file: a failure, not success.
    FirmwareSeams none(nullptr);
    const auto outcome = call("LoadLocalFirmware", {S("/fw/a.mid")}, std::make_shared<ProgrammableDevice>());
    EXPECT_EQ(outcome.reply, "false");
    ASSERT_EQ(outcome.lines.size(), 1u);
    EXPECT_EQ(outcome.lines[0].rfind("API call LoadLocalFirmware failed: ", 0), 0u);
}

TEST(ApiOperations, CurrentAddressingWritesOnlyTheTextsTheDeviceGave)
{
    auto device = std::make_shared<ProgrammableDevice>();
    // The device's list is cut to at most three texts: one entry gives one text, four entries give
    // only the first three.
    device->ops.EthCurrentIp.returns({"10.0.0.2"});
    EXPECT_EQ(call("GetEthCurrentIp", {I(0)}, device).reply, "'10.0.0.2'");
    device->ops.EthCurrentIp.returns({"a", "b", "c", "d"});
    EXPECT_EQ(call("GetEthCurrentIp", {I(0)}, device).reply, "'a', 'b', 'c'");
}

TEST(ApiOperations, AcknowledgedCommandAnswersTrueAtOnce)
{
    // The notification switches of the audio table take this form.
    const ApiFunction function = acknowledged<&CorvaneDevice::SetMeterNotifications>;
    auto device = std::make_shared<ProgrammableDevice>();
    const auto message = request("SetMeterNotifications", {B(true)});
    const auto reply = replyFor(message);
    function(message, device, reply);
    EXPECT_EQ(describeResults(reply), "true");
    EXPECT_EQ(argumentsOf<&Ops::SetMeterNotifications>(*device), "true");

    device->ops.SetMeterNotifications.throwsAtCall(std::runtime_error("gone"));
    const auto failedReply = replyFor(message);
    // Prints are captured so the failure line can be compared; on failure the reply stays empty,
    // with no true.
    const auto lines = stdoutLinesOf([&] { function(message, device, failedReply); });
    EXPECT_EQ(lines, Lines{failureLine("SetMeterNotifications", "gone")});
    EXPECT_EQ(describeResults(failedReply), "");
}

TEST(ApiOperations, NotificationSwitchesOfTheAudioTableAnswerTrueAtOnce)
{
    for (const auto& c : acknowledgedCases())
    {
        SCOPED_TRACE(c.operation);
        auto device = std::make_shared<ProgrammableDevice>();
        const auto outcome = call(c.operation, c.parameters, device);
        EXPECT_EQ(outcome.lines, Lines{});
        EXPECT_EQ(outcome.reply, "true");
        EXPECT_EQ(outcome.index, testOperationIndex);
        EXPECT_EQ(c.slot(*device).callCount(), 1);
        EXPECT_EQ(c.arguments(*device), c.expectedArguments);

        // Without its parameter the switch goes off, and the page still hears true.
        auto bare = std::make_shared<ProgrammableDevice>();
        // A missing flag reads as false, so the switch is turned off while the page still hears
        // true.
        const auto withoutParameter = call(c.operation, {}, bare);
        EXPECT_EQ(withoutParameter.reply, "true");
        EXPECT_EQ(c.arguments(*bare), "false");
    }
}

TEST(ApiOperations, MissingReplyOrDeviceIsAFailureLineNotACrash)
{
    auto device = std::make_shared<ProgrammableDevice>();
    const auto message = request("GetPortCount");
    // The looked-up function is called directly so that a null reply message can be passed; it
    // must print a failure line instead of writing through null.
    const auto lines = stdoutLinesOf([&] { FindApiFunction("GetPortCount")(message, device, nullptr); });
    EXPECT_EQ(lines, Lines{failureLine("GetPortCount", "no reply message to write into")});
    const auto noDevice = call("GetPortCount", {}, nullptr);
    EXPECT_EQ(noDevice.lines, Lines{failureLine("GetPortCount", "no device to call")});
}
