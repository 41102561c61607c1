# Read by ctest after the test list of test_app is known. The program tests
# start an X server, the program and its web processes each: they run alone,
# so that a loaded machine cannot starve them past their deadlines.
set(_programTests
  Program.StartsLogsAndEndsCleanlyOnSigterm
  Program.LogGoesToTheGivenStandardOutputWhenTheLogFileCannotBeOpened
  Program.NativeCrashLeavesALineInTheLogAndACrashReport
  Program.PageCallsReachSimulatedInterfacesOfBothGenerations
  Program.DiagnosticsReportFromThePageKeepsASnapshotAndAnswers)
set_tests_properties(${_programTests} PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)
