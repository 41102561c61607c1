#pragma once

#include <string>

namespace app
{

// The maker's web domain: links to it and to its subdomains open in the
// user's browser instead of the application window. A build setting.
const std::string& externalLinkDomain();

// True for an http or https URL whose host is the domain or one of its
// subdomains (any case). Other schemes, other hosts and URLs that do not
// parse are not external.
bool isExternalLink(const std::string& url, const std::string& domain);

// Hands an http or https URL to the desktop's default handler without
// waiting for it; anything else is refused. False when it could not be
// handed over.
bool openExternalUrl(const std::string& url);

} // namespace app
