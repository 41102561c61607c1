#include "api/OperationForms.h"

// The audio, mixer, failover, scene, control and automation operations. They
// join this list, in the table's order, as they are built; until then the
// audio table is empty and the client answers such names as unknown.

const ApiRowList& audioApiRows()
{
    static const ApiRowList rows = {};
    return rows;
}
