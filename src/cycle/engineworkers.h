#pragma once
// The engines of one detection, side by side on a pool of worker threads
// that stays for the program's life (one camera per job, the calling thread
// taking jobs too, OpenCV single-threaded inside each; the call returns when
// all cameras are done), or one after another on the calling thread. Once
// detections ran in parallel, OpenCV stays single-threaded until a detection
// runs with parallel off. Record lines and per-region link records the
// engines write are collected per worker and handed on in camera order, so
// both ways give the same results and the same lists.

#include <vector>

class CammerRecong;

namespace EngineWorkers {

// Positioning, then inspection of slot s, on every engine (null entries skipped).
void run(const std::vector<CammerRecong*>& engines, int s, int trigSource, bool parallel);

} // namespace EngineWorkers
