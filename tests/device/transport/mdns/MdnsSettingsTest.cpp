/*
 * Tests how MdnsSettings reads interface addresses from its environment variable.
 * parseInterfaceList turns text into a list of addresses and warns about each problem, and
 * standard() combines the default mDNS group with that list. InterfaceVariable sets or clears the
 * variable for one scope, so each case starts from a known value and the process environment is
 * restored afterwards.
 */
#include "device/sysex/LogLevel.h"
#include "device/transport/mdns/MdnsSettings.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace Corvane;

namespace
{

using List = std::optional<std::vector<std::string>>;

// Sets the interface variable for one scope and puts back what was there.
class InterfaceVariable
{
public:
    // Saves any existing value before changing it. A null value unsets the variable instead of
    // setting it empty, and the tests treat those two as separate cases.
    explicit InterfaceVariable(const char* value)
    {
        if (const char* old = std::getenv(MdnsSettings::interfacesVariable))
            previous = old;
        if (value != nullptr)
            setenv(MdnsSettings::interfacesVariable, value, 1);
        else
            unsetenv(MdnsSettings::interfacesVariable);
    }
    // Restores the saved value, or unsets the variable when there was none, so later tests see the
    // environment as it was.
    ~InterfaceVariable()
    {
        if (previous)
            setenv(MdnsSettings::interfacesVariable, previous->c_str(), 1);
        else
            unsetenv(MdnsSettings::interfacesVariable);
    }

private:
    std::optional<std::string> previous;
};

} // namespace

TEST(MdnsSettingsTest, AnInterfaceListNamesExactlyItsValidAddresses)
{
    struct Case
    {
        const char* text;
        List expected;
        int warnings;
    };
    const Case cases[] = {
        {"127.0.0.1", List{{"127.0.0.1"}}, 0},
        {" 127.0.0.1, 192.168.1.20\t10.0.0.7 ", List{{"127.0.0.1", "192.168.1.20", "10.0.0.7"}}, 0},
        {"127.000.0.1,127.0.0.1", List{{"127.0.0.1"}}, 0},
        {"lo, 127.0.0.1", List{{"127.0.0.1"}}, 1},
        {"300.1.1.1", std::nullopt, 2},
        {"127.0.0.1; rm -rf /", std::nullopt, 5},
        {", ,", std::nullopt, 1},
        {"", std::nullopt, 0},
    };
    for (const auto& testCase : cases)
    {
        // A new capture for each case, so each warning count covers only that case's parse.
        LogCapture log;
        EXPECT_EQ(MdnsSettings::parseInterfaceList(testCase.text), testCase.expected) << testCase.text;
        EXPECT_EQ(log.count(static_cast<int>(LogLevel::WARN), MdnsSettings::interfacesVariable), testCase.warnings)
            << testCase.text;
    }
}

TEST(MdnsSettingsTest, TheStandardSettingsFollowTheVariable)
{
    {
        InterfaceVariable unset(nullptr);
        const auto settings = MdnsSettings::standard();
        EXPECT_EQ(settings.group.address, "224.0.0.251");
        EXPECT_EQ(settings.group.port, 5353);
        EXPECT_FALSE(settings.interfaces.has_value());
    }
    {
        InterfaceVariable loopback("127.0.0.1");
        EXPECT_EQ(MdnsSettings::standard().interfaces, List{{"127.0.0.1"}});
    }
    {
        // An empty value behaves like an unset one.
        InterfaceVariable empty("");
        EXPECT_FALSE(MdnsSettings::standard().interfaces.has_value());
    }
}
