#pragma once

#include "scan/scan.h"

#include <string>

namespace qv::app {

// For tests and the stress script, which have no display to read the verdicts from: appends each
// unknown and changed program of a scan to the file at `path`, a line each ("unknown PATH" or
// "changed PATH"). Nothing when `path` is empty.
void appendToReportLog(const std::string& path, const ScanResult& result);

} // namespace qv::app
