#pragma once

// Type of a message value. The numbers are part of the log lines that the
// argument readers write ("... received 5"), so they must not change.
enum CefValueType : int
{
    CefValueTypeInvalid = 0,
    CefValueTypeNull = 1,
    CefValueTypeBool = 2,
    CefValueTypeInt = 3,
    CefValueTypeDouble = 4,
    CefValueTypeString = 5,
    CefValueTypeBinary = 6,
    CefValueTypeDictionary = 7,
    CefValueTypeList = 8,
};
