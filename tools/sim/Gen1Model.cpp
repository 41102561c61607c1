/*
 * Builds the model's port table: ports 1 to count become connected jack ports named by number,
 * overwriting entries with those numbers.
 */
#include "tools/sim/Gen1Model.h"

namespace Corvane::Sim
{

void Gen1Model::addJackPorts(int count)
{
    for (int port = 1; port <= count; ++port)
    {
        Gen1Port entry;
        entry.detailType = 2;
        entry.connectFlag = 1;
        entry.name = "Port " + std::to_string(port);
        ports[port] = entry;
    }
}

} // namespace Corvane::Sim
