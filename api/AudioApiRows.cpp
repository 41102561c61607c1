#include "api/OperationForms.h"

// The audio, mixer, failover, scene, control and automation operations. They
// join this list, in the table's order, as they are built; names not yet in
// it are answered by the client as unknown.

namespace
{

using D = CorvaneDevice;

} // namespace

const ApiRowList& audioApiRows()
{
    static const ApiRowList rows = {
        // Notification switches: the page is told true at once.
        {"SetMeterNotifications", acknowledged<&D::SetMeterNotifications>},
        {"SetFailoverNotifications", acknowledged<&D::SetFailoverNotifications>},
        {"SetProgramNotifications", acknowledged<&D::SetProgramNotifications>},
        // Resets every port's routes, filters and remaps; the device waits
        // for its own requests, the page gets no value.
        {"ClearAll", unanswered<&D::ClearAll>},
    };
    return rows;
}
