/*
 * Fixed release constants: the version, the build, and the texts made from them for crash reports
 * and the start-up log lines.
 */
#pragma once

namespace app
{

inline constexpr const char* appVersion = "2.6.0";
inline constexpr const char* appBuild = "20261005";
// The release text: version, "+" and build.
inline constexpr const char* appVersionString = "2.6.0+20261005";
inline constexpr const char* crashReportRelease = "LumaretX@2.6.0+20261005";
inline constexpr const char* startingLine = "Lumaret X starting";
inline constexpr const char* versionLine = "Version: 2.6.0 (20261005)";

} // namespace app
