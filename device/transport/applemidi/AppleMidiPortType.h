#pragma once

namespace Corvane
{

// Which of a session's two UDP ports a datagram belongs to.
enum class PortType : int
{
    Control = 0,
    Data = 1,
};

} // namespace Corvane
