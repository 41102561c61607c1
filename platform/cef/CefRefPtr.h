#pragma once

#include <memory>

// A counted reference to a browser value or message. Values, lists,
// dictionaries and messages are shared between the code that builds a
// message and the code that reads it, so plain shared ownership is enough;
// nothing here needs the object to count its own references.
template <typename T>
using CefRefPtr = std::shared_ptr<T>;
