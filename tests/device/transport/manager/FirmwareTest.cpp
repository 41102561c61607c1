#include "DeviceManagerHarness.h"
#include "LoopbackHttpServer.h"

#include "device/transport/firmware/FirmwareFile.h"
#include "device/transport/firmware/FirmwareUrl.h"
#include "platform/SupportDirectory.h"
#include "support/SysExFixtures.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;
using Corvane::FirmwareUrl;

namespace
{

// A MIDI file image: the given tracks, each of the given SysEx events.
std::string midiFileOf(const std::vector<std::vector<std::vector<uint8_t>>>& tracks)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote(96);
    for (const auto& events : tracks)
    {
        juce::MidiMessageSequence track;
        double time = 0;
        for (const auto& event : events)
        {
            auto message = midiOf(event);
            message.setTimeStamp(time++);
            track.addEvent(message);
        }
        file.addTrack(track);
    }
    juce::MemoryOutputStream out;
    file.writeTo(out);
    return std::string(static_cast<const char*>(out.getData()), out.getDataSize());
}

std::string goodFirmwareImage()
{
    return midiFileOf({{sysEx1Frame("00 05 00 00 00 00 00 00 00 00 11 00 02 01 02 00"),
                        sysEx1Frame("00 05 00 00 00 00 00 00 00 00 11 00 02 03 04 00")}});
}

std::string writeFile(const std::string& folder, const std::string& name, const std::string& contents)
{
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    return names;
}

} // namespace

TEST(FirmwareUrlTest, FetchesHttpsAndPlainHttpFromThisComputerOnly)
{
    struct Case
    {
        const char* url;
        bool accepted;
        FirmwareUrl::Kind kind;
        const char* fileName;
    };
    const Case cases[] = {
        {"https://updates.example.com/fw/image-2.1.mid", true, FirmwareUrl::Kind::Remote, "image-2.1.mid"},
        {"HTTPS://updates.example.com/fw/image.mid?build=7#x", true, FirmwareUrl::Kind::Remote, "image.mid"},
        {"http://127.0.0.1:8080/fw.mid", true, FirmwareUrl::Kind::Remote, "fw.mid"},
        {"http://127.10.0.3/fw.mid", true, FirmwareUrl::Kind::Remote, "fw.mid"},
        {"http://localhost/fw.mid", true, FirmwareUrl::Kind::Remote, "fw.mid"},
        {"http://[::1]:9000/fw.mid", true, FirmwareUrl::Kind::Remote, "fw.mid"},
        {"file:///home/user/My%20Firmware.mid", true, FirmwareUrl::Kind::LocalFile, "My Firmware.mid"},
        {"http://updates.example.com/fw.mid", false, {}, ""},     // plain http over a wire
        {"http://128.0.0.1/fw.mid", false, {}, ""},
        {"http://127.0.0.1.example.com/fw.mid", false, {}, ""},
        {"http://127.0.0.1:80@evil.example/fw.mid", false, {}, ""}, // reads as loopback to one parser only
        {"https://user:secret@updates.example.com/fw.mid", false, {}, ""},
        {"ftp://updates.example.com/fw.mid", false, {}, ""},
        {"https://updates.example.com/fw mid", false, {}, ""},
        {"https://updates.example.com\\fw.mid", false, {}, ""},
        {"file://otherhost/fw.mid", false, {}, ""},
        {"updates.example.com/fw.mid", false, {}, ""},
        {"https://updates.example.com/%zz", false, {}, ""},
        {"", false, {}, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.url);
        std::string why;
        const auto url = FirmwareUrl::parse(c.url, why);
        ASSERT_EQ(url.has_value(), c.accepted) << why;
        if (!url)
        {
            EXPECT_FALSE(why.empty());
            continue;
        }
        EXPECT_EQ(url->kind, c.kind);
        EXPECT_EQ(url->fileName, c.fileName);
    }
}

TEST(FirmwareUrlTest, SavedNamesArePlainNamesAndRedirectsFollowTheSameRules)
{
    for (const char* name : {"fw.mid", "image 2.mid", ".hidden.mid"})
        EXPECT_TRUE(Corvane::isPlainFileName(name)) << name;
    for (const char* name : {"", ".", "..", "a/b", "a\\b", "a\nb"})
        EXPECT_FALSE(Corvane::isPlainFileName(name)) << name;

    std::string why;
    // An escaped separator or dot segment is seen decoded.
    EXPECT_EQ(FirmwareUrl::parse("https://h.example/fw/%2E%2E", why)->fileName, "..");
    EXPECT_EQ(FirmwareUrl::parse("https://h.example/a%2Fb.mid", why)->fileName, "b.mid");
    EXPECT_EQ(FirmwareUrl::parse("https://h.example/fw/", why)->fileName, "");

    const auto base = FirmwareUrl::parse("https://h.example/fw/a.mid", why);
    ASSERT_TRUE(base);
    EXPECT_EQ(base->resolve("/cdn/b.mid", why)->text, "https://h.example/cdn/b.mid");
    EXPECT_EQ(base->resolve("https://cdn.example/c.mid", why)->fileName, "c.mid");
    EXPECT_FALSE(base->resolve("http://cdn.example/c.mid", why)); // no downgrade to plain http
    EXPECT_FALSE(base->resolve("file:///etc/passwd", why));
    EXPECT_FALSE(base->resolve("//cdn.example/c.mid", why));
    EXPECT_FALSE(base->resolve("c.mid", why));
}

TEST(FirmwareFileTest, AcceptsOneTrackOfThisMakersSysExOnly)
{
    TemporaryDataHome folder;
    const auto ours = sysEx1Frame("00 05 00 00 00 00 00 00 00 00 11 00 00 00");
    struct Case
    {
        const char* what;
        std::string contents;
        const char* refusal; // nullptr: accepted
    };
    const std::vector<Case> cases{
        {"good image", goodFirmwareImage(), nullptr},
        {"two tracks", midiFileOf({{ours}, {ours}}), "tracks instead of one"},
        {"another maker's SysEx", midiFileOf({{ours, hex("F0 43 10 4C 00 F7")}}), "SysEx event 2 is not addressed"},
        {"no SysEx", midiFileOf({{hex("90 3C 7F")}}), "no SysEx events"},
        {"not a MIDI file", "<html>Not found</html>", "not a standard MIDI file"},
        {"empty", "", "not a standard MIDI file"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto path = writeFile(folder.path, "image.mid", c.contents);
        const auto refusal = Corvane::checkFirmwareFile(path);
        if (c.refusal == nullptr)
            EXPECT_EQ(refusal, std::nullopt);
        else
            EXPECT_THAT(refusal.value_or(""), testing::HasSubstr(c.refusal));
    }
    EXPECT_THAT(Corvane::checkFirmwareFile(folder.path + "/missing.mid").value_or(""),
                testing::HasSubstr("no such file"));
    EXPECT_TRUE(Corvane::checkFirmwareFile("relative.mid").has_value());
}

class FirmwareAssignmentTest : public DeviceManagerTest
{
protected:
    void SetUp() override
    {
        auto settings = options();
        settings.download.connectDeadline = 1000ms;
        settings.download.transferDeadline = 2000ms;
        startManager(settings);
        interface = std::make_unique<SimOnPort>(*backend, "Interface A", "port-a", 2, 5, 0x42);
        refreshAfterScan();
        ASSERT_TRUE(waitForDevice(interface->deviceId()));
        target = device(interface->deviceId());
    }

    std::string firmwareFolder() const { return dataHome.path + "/Lumaret X/firmware"; }

    std::unique_ptr<SimOnPort> interface;
    std::shared_ptr<StandInDevice> target;
};

TEST_F(FirmwareAssignmentTest, DownloadFromLoopbackLandsInTheFirmwareFolderAndIsAssigned)
{
    EXPECT_EQ(manager->firmwareFolder(), platform::firmwareDirectory());
    LoopbackHttpServer server;
    server.answer("/fw/image-2.1.mid", {200, goodFirmwareImage(), {}, false});

    auto result = manager->downloadFirmware(target, server.url("/fw/image-2.1.mid?build=7"));
    ASSERT_EQ(result.wait_for(0s), std::future_status::ready);
    EXPECT_TRUE(result.get()) << logText(log);

    const std::string saved = firmwareFolder() + "/image-2.1.mid";
    EXPECT_EQ(filesIn(firmwareFolder()), std::vector<std::string>{"image-2.1.mid"});
    EXPECT_EQ(Corvane::checkFirmwareFile(saved), std::nullopt);
    EXPECT_EQ(manager->pendingFirmwareFor(interface->deviceId()), std::optional<std::string>(saved));
    EXPECT_EQ(target->restartsIntoBootloader(), 1);
    EXPECT_TRUE(manager->bulkWindowOpen());
    EXPECT_TRUE(log.contains(int(LogLevel::INFO), "Setting firmware update file of " + saved + " to device ID " +
                                                      std::to_string(interface->deviceId())));
}

TEST_F(FirmwareAssignmentTest, BadUrlBadFileAndFailedDownloadAreRefusedAndAssignNothing)
{
    LoopbackHttpServer server;
    server.answer("/page.mid", {200, "<html>an error page</html>", {}, false});
    server.answer("/moved.mid", {302, "", {{"Location", "http://updates.example.com/fw.mid"}}, false});
    server.answer("/short.mid", {200, goodFirmwareImage().substr(0, 10), {}, false});
    LoopbackHttpServer silentServer;
    silentServer.answer("/slow.mid", {200, "", {}, true});
    LoopbackHttpServer tricklingServer;
    LoopbackHttpServer::Answer trickle;
    trickle.trickle = true;
    tricklingServer.answer("/endless.mid", trickle);

    struct Case
    {
        const char* what;
        std::string url;
        const char* line;
    };
    const std::vector<Case> cases{
        {"plain http over a wire", "http://updates.example.com/fw.mid", "Refusing firmware download from"},
        {"no file name", "https://updates.example.com/fw/", "does not end in a plain file name"},
        {"dot segment", server.url("/fw/%2E%2E"), "does not end in a plain file name"},
        {"not a firmware file", server.url("/page.mid"), "Refusing downloaded firmware from"},
        {"cut short", server.url("/short.mid"), "Refusing downloaded firmware from"},
        {"not found", server.url("/missing.mid"), "failed: the server answered HTTP 404"},
        {"redirect off loopback", server.url("/moved.mid"), "failed: refused redirect"},
        {"nobody listening", "http://127.0.0.1:1/fw.mid", "failed: no connection"},
        {"server never answers", silentServer.url("/slow.mid"), "failed: it did not finish in time"},
        {"server never finishes", tricklingServer.url("/endless.mid"), "failed: it did not finish in time"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto started = std::chrono::steady_clock::now();
        auto result = manager->downloadFirmware(target, c.url);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
        EXPECT_FALSE(result.get());
        const auto lines = log.all();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const auto& line) {
            return line.first == int(LogLevel::ERROR) && line.second.find(c.url) != std::string::npos &&
                   line.second.find(c.line) != std::string::npos;
        })) << logText(log);
    }
    EXPECT_EQ(manager->pendingFirmwareFor(interface->deviceId()), std::nullopt);
    EXPECT_EQ(target->restartsIntoBootloader(), 0);
    EXPECT_TRUE(filesIn(firmwareFolder()).empty()); // no partial file left behind
}

TEST_F(FirmwareAssignmentTest, LocalFileIsReadInPlaceAndALaterAssignmentReplacesIt)
{
    const auto first = writeFile(dataHome.path, "first.mid", goodFirmwareImage());
    const auto second = writeFile(dataHome.path, "second file.mid", goodFirmwareImage());

    EXPECT_TRUE(manager->setFirmwareUpdateFile(target, first).get());
    EXPECT_TRUE(manager->downloadFirmware(target, "file://" + dataHome.path + "/second%20file.mid").get());
    EXPECT_EQ(manager->pendingFirmwareFor(interface->deviceId()), std::optional<std::string>(second));
    EXPECT_TRUE(filesIn(firmwareFolder()).empty()); // nothing copied
    EXPECT_EQ(target->restartsIntoBootloader(), 2);

    const auto bad = writeFile(dataHome.path, "bad.mid", "MThd but not really");
    EXPECT_FALSE(manager->setFirmwareUpdateFile(target, bad).get());
    EXPECT_TRUE(log.contains(int(LogLevel::ERROR), "Refusing firmware file " + bad));
    EXPECT_EQ(manager->pendingFirmwareFor(interface->deviceId()), std::optional<std::string>(second));

    // A device the manager does not hold is refused without a word.
    auto stranger = std::make_shared<StandInDevice>(2, nullptr, nullptr, "x", 0, 1);
    EXPECT_FALSE(manager->setFirmwareUpdateFile(stranger, first).get());
}

TEST_F(FirmwareAssignmentTest, UploadStartsWhenTheInterfaceComesBackInItsBootLoader)
{
    const auto image = writeFile(dataHome.path, "image.mid", goodFirmwareImage());
    ASSERT_TRUE(manager->setFirmwareUpdateFile(target, image).get());

    // The restart: the ports vanish, the old device object goes.
    backend->removePort(interface->port());
    refreshAfterScan();
    ASSERT_EQ(device(interface->deviceId()), nullptr);
    EXPECT_TRUE(target->updates().empty());

    // The boot loader appears with the same identity.
    Corvane::Sim::SimPortLink bootLoader(interface->sim, backend->addPort("Interface A", "port-a"));
    refreshAfterScan();
    ASSERT_TRUE(waitForDevice(interface->deviceId()));
    auto reborn = device(interface->deviceId());
    EXPECT_EQ(reborn->updates(), std::vector<std::string>{image});
    EXPECT_EQ(manager->pendingFirmwareFor(interface->deviceId()), std::nullopt);
    EXPECT_TRUE(log.contains(int(LogLevel::INFO),
                             "Found device in bootloader that should update firmware with the file " + image));
}
