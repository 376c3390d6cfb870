// Runs the system on a PC and shows the error report when it stops through errorStop.
#pragma once

#include <functional>
#include <string>

#include "device/error_stop.h"
#include "device/pc.h"

namespace riverlink::device {

// The report's first line: "<error> in module ZEPCC    at address ssss:oooo".
std::string errorReportLine(const ErrorStop& error);

// Runs `system`; returns the exit status: 0 when it ended normally or the window was closed,
// 1 after an error report. The display is back in the text mode either way.
int runSystem(Pc& pc, const std::function<void()>& system);

}  // namespace riverlink::device
