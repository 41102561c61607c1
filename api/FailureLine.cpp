/*
 * Writes an operation's failure line to standard output, flushed by endl.
 */
#include "api/FailureLine.h"

#include <iostream>

void writeFailureLine(const std::string& operationName, const std::string& text)
{
    std::cout << "API call " << operationName << " failed: " << text << std::endl;
}
