// Hostile JPEG files, made byte by byte at test time.
#pragma once

#include <string>

namespace testing_support {

// A progressive grey picture of w x h whose every scan is as short as the
// format allows: one scan of zero DC differences, then AC scans that end
// every block at once (end-of-band runs of up to 32767 blocks).
// `beforeFrame` goes just before the start of frame: bytes a decoder skips,
// such as a marker without parameters or stray bytes.
std::string ManyScanJpeg(int w, int h, int scans, const std::string& beforeFrame = {});

}  // namespace testing_support
