// Reading back what SDL's disk audio driver wrote (interleaved stereo floats at the device's rate),
// for tests that check the mix is heard and carries a tone.
#pragma once

#include <string>
#include <vector>

// The size of the capture file so far (0 while it does not exist).
long DiskCaptureSize(const std::string& path);
// The capture from byte `from` on, as mono samples (the two channels averaged).
std::vector<float> DiskCaptureMono(const std::string& path, long from = 0);
// The root mean square of the samples.
double DiskCaptureRms(const std::vector<float>& mono);
// The strength of a frequency in the samples (Goertzel), relative to their power, at the best of
// the usual device rates (44.1, 48 and 22.05 kHz: the rate is SDL's choice).
double DiskCaptureToneShare(const std::vector<float>& mono, double hz);
