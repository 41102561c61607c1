#include "api/OperationForms.h"

CorvaneDevice& requireDevice(const std::shared_ptr<CorvaneDevice>& device)
{
    if (!device)
        throw std::invalid_argument("no device to call");
    return *device;
}
