#pragma once

#include "api/ApiFunction.h"

#include <string>
#include <vector>

// Appends every key of one operation table, in the table's own order.
inline void collectApiFunctionNames(const ApiTable& table, std::vector<std::string>& names)
{
    for (const auto& entry : table)
        names.push_back(entry.first);
}
