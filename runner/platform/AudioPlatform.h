// The platform's audio output and capture device, lent to the mixing layer (audio/AudioDevice.h).
#pragma once

// Installs the platform's audio device into the mixing layer; call once before the audio start-up.
void Platform_InstallAudioDevice();
