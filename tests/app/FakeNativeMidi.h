#pragma once

#include "app/NativeMidiEnumerator.h"

#include <stdexcept>
#include <string>

namespace AppTest
{

// A native MIDI service whose listing the test sets; it can also fail.
class FakeNativeMidi : public app::NativeMidiEnumerator
{
public:
    std::string serviceName() const override { return "Test MIDI"; }
    app::NativeMidiListing enumerate() override
    {
        if (failure)
            throw std::runtime_error(failure);
        return listing;
    }

    app::NativeMidiListing listing;
    const char* failure = nullptr;
};

} // namespace AppTest
