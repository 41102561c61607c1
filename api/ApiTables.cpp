/*
 * Holds the four operation tables and builds them once under a call_once guard. Both a
 * namespace-scope initialiser and every lookup trigger that guard, so a lookup made while another
 * file is still being statically initialised still finds full tables.
 */
#include "api/ApiFunction.h"

#include <mutex>

ApiTable deviceApiFunctions;
ApiTable audioApiFunctions;
ApiTable midiApiFunctions;
ApiTable ethernetApiFunctions;

namespace
{

void fill(ApiTable& table, const ApiRowList& rows)
{
    // A load factor of 1 with reserve(rows.size()) gives every row a bucket before filling, so
    // emplace never rehashes.
    table.max_load_factor(1.0f);
    table.reserve(rows.size());
    // emplace keeps the first row of a name, so a later row with the same name in one list is
    // ignored.
    for (const auto& row : rows)
        table.emplace(row.name, row.function);
}

// The tables must be complete before main() of either executable, and before
// any lookup, whichever comes first.
[[maybe_unused]] const bool tablesBuiltAtStart = (InitApiTables(), true);

} // namespace

void InitApiTables()
{
    static std::once_flag once;
    std::call_once(once, [] {
        fill(deviceApiFunctions, deviceApiRows());
        fill(audioApiFunctions, audioApiRows());
        fill(midiApiFunctions, midiApiRows());
        fill(ethernetApiFunctions, ethernetApiRows());
    });
}

ApiFunction FindApiFunction(const std::string& name)
{
    InitApiTables();
    // A name held by several tables resolves to its first match in this order, so a device row
    // shadows a MIDI row of the same name.
    for (const ApiTable* table : {&deviceApiFunctions, &midiApiFunctions, &audioApiFunctions, &ethernetApiFunctions})
    {
        const auto found = table->find(name);
        if (found != table->end())
            return found->second;
    }
    return nullptr;
}
