#pragma once

namespace app
{

// Sends the ALSA library's error messages, which it would otherwise print on
// standard error, into the application log (WARN). The library repeats the
// same message at every port scan (say, on a machine without a sequencer);
// each distinct text is logged once. Process-wide: the handler belongs to
// the library, not to one of its handles.
void routeAlsaErrorsToLog();

} // namespace app
