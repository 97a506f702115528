#pragma once
// glog into "./cnt_net/cnt_log_app/" (at most 100 MB a file) with a failure
// writer that logs the crash text.

void InitLogging(const char* argv0);
