#pragma once

#include "api/ApiFunction.h"

// The operations that leave a breadcrumb or go through the device manager;
// every other row of the device table is a plain form.
void updateFirmwareOperation(CefRefPtr<CefProcessMessage> request, std::shared_ptr<CorvaneDevice> device,
                             CefRefPtr<CefProcessMessage> reply);
void rebootBootloaderOperation(CefRefPtr<CefProcessMessage> request, std::shared_ptr<CorvaneDevice> device,
                               CefRefPtr<CefProcessMessage> reply);
void downloadFirmwareOperation(CefRefPtr<CefProcessMessage> request, std::shared_ptr<CorvaneDevice> device,
                               CefRefPtr<CefProcessMessage> reply);
void loadLocalFirmwareOperation(CefRefPtr<CefProcessMessage> request, std::shared_ptr<CorvaneDevice> device,
                                CefRefPtr<CefProcessMessage> reply);
