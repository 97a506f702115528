#pragma once
// The engines of one detection, side by side on a pool of worker threads
// that stays for the program's life, or one after another on the calling
// thread. In parallel, each camera has a job of its own (the calling thread
// takes the first): it positions its frame and begins its inspection, then
// inspects its groups of regions; a job done with its own camera helps the
// others with theirs, so one slow core does not hold up the detection.
// OpenCV runs single-threaded inside; once detections ran in parallel, it
// stays so until a detection runs with parallel off. The call returns when
// all cameras are done. Record lines and per-region link records the engines
// write are collected per job and handed on, and each camera's detection
// is ended, in camera order from the calling thread, so both ways give the
// same results and the same lists.

#include <vector>

class CammerRecong;

namespace EngineWorkers {

// Positioning, then inspection of slot s, on every engine (null entries skipped).
void run(const std::vector<CammerRecong*>& engines, int s, int trigSource, bool parallel);

} // namespace EngineWorkers
