// A source's per-block mixing parameters (ALContext.h): its position in listener space, distance
// attenuation by its own distance model, the sound cone, the gain limits, the Doppler shift and the
// panning onto the device's speakers through the panning table. All in 32-bit floats; the only
// trigonometry per block is the cone's arc cosine and the exponent model's power.
#include <algorithm>
#include <cmath>

#include "audio/ALContext.h"
#include "audio/ALDevice.h"

namespace {

struct Vec3 {
  float x, y, z;
};

Vec3 V(const float* v) { return {v[0], v[1], v[2]}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(Vec3 v) { return std::sqrt(Dot(v, v)); }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

Vec3 Normalised(Vec3 v) {
  float length = Length(v);
  if (length == 0.0f) return v;
  return {v.x / length, v.y / length, v.z / length};
}

// Attenuation of distance d by the distance model; not limited to 0 .. 1 (the gain limits do that).
float Attenuation(ALenum model, float d, float reference, float maximum, float rolloff) {
  bool clamped = model == AL_INVERSE_DISTANCE_CLAMPED || model == AL_LINEAR_DISTANCE_CLAMPED ||
                 model == AL_EXPONENT_DISTANCE_CLAMPED;
  if (clamped) {
    if (reference > maximum) return 1.0f;
    d = std::min(std::max(d, reference), maximum);
  }
  switch (model) {
    case AL_INVERSE_DISTANCE:
    case AL_INVERSE_DISTANCE_CLAMPED: {
      if (reference <= 0.0f) return 1.0f;
      float q = rolloff * (d - reference) + reference;
      return q > 0.0f ? reference / q : 1.0f;
    }
    case AL_LINEAR_DISTANCE:
    case AL_LINEAR_DISTANCE_CLAMPED:
      if (maximum == reference) return 1.0f;
      return 1.0f - rolloff * (std::min(d, maximum) - reference) / (maximum - reference);
    case AL_EXPONENT_DISTANCE:
    case AL_EXPONENT_DISTANCE_CLAMPED:
      if (reference <= 0.0f || d <= 0.0f) return 1.0f;
      return static_cast<float>(std::pow(static_cast<double>(d) / reference, -static_cast<double>(rolloff)));
    default:
      return 1.0f;
  }
}

// A velocity component limited to just inside the speed at which the Doppler formula breaks down.
float LimitSpeed(float v, float vmax) {
  if (v >= vmax) return vmax - 1.0f;
  if (v <= -vmax) return 1.0f - vmax;
  return v;
}

// Table position of the horizontal direction (x right, z behind): 0 ahead, 128 right, 256 behind.
int PanPosition(float x, float z) {
  float ax = std::fabs(x);
  float az = std::fabs(z);
  int q = (ax + az > 0.0f) ? static_cast<int>(ax * 128.0f / (ax + az) + 0.5f) : 0;
  int a = z > 0.0f ? 256 - q : q;
  int position = x < 0.0f ? 512 - a : a;
  return position % kPanningPositions;
}

}  // namespace

void ALsource::calcSourceParams(ALCcontext* context, ALCdevice* device, float sourceGain, SMixingParams* params,
                                bool pan) {
  // 1. Listener space: x right, y up, z behind the listener.
  Vec3 p, dir, vel, listenerVel;
  if (!sourceRelative) {
    Vec3 f = Normalised(V(context->listenerForward));
    Vec3 u = Normalised(V(context->listenerUp));
    Vec3 n = Normalised(Cross(f, u));
    auto toListener = [&](Vec3 v) { return Vec3{Dot(v, n), Dot(v, u), -Dot(v, f)}; };
    Vec3 listenerPos = V(context->listenerPosition);
    p = toListener({position[0] - listenerPos.x, position[1] - listenerPos.y, position[2] - listenerPos.z});
    dir = toListener(V(direction));
    vel = toListener(V(velocity));
    listenerVel = toListener(V(context->listenerVelocity));
  } else {
    p = V(position);
    dir = V(direction);
    vel = V(velocity);
    listenerVel = {0, 0, 0};
  }
  float distance = Length(p);

  // 2. Unit vector from the source to the listener.
  Vec3 toward = {-p.x, -p.y, -p.z};
  if (distance != 0.0f) toward = {toward.x / distance, toward.y / distance, toward.z / distance};
  dir = Normalised(dir);

  // 3 to 5. Attenuation, cone and gain limits.
  float attenuation = Attenuation(distanceModel, distance, referenceDistance, maxDistance, rolloffFactor);
  float cosine = std::min(1.0f, std::max(-1.0f, Dot(dir, toward)));
  float angle = std::acos(cosine) * 180.0f / 3.1415927f;
  float cone = 1.0f;
  if (angle >= coneInnerAngle && angle <= coneOuterAngle) {
    cone = 1.0f + (coneOuterGain - 1.0f) * (angle - coneInnerAngle) / (coneOuterAngle - coneInnerAngle);
  } else if (angle > coneOuterAngle) {
    cone = coneOuterGain;
  }
  float g = attenuation * sourceGain * cone;
  g = std::min(g, maxGain);
  g = std::max(g, minGain);
  float finalGain = context->listenerGain * g;

  for (float& g0 : params->gains) g0 = 0.0f;
  int speakers = device->numSpeakers;

  // 6. Non-spatial sources: every speaker at the final gain, no Doppler.
  if (nonSpatial) {
    params->pitchFactor = 1.0f;
    for (int i = 0; i < speakers; ++i) params->gains[i] = finalGain;
    return;
  }

  // 7. Doppler shift (the source's own pitch is applied when resampling).
  float factor = context->dopplerFactor * dopplerFactor;
  if (factor != 0.0f) {
    float c = context->dopplerVelocity * context->speedOfSound;
    float vmax = c / factor;
    float vs = LimitSpeed(Dot(vel, toward), vmax);
    float vl = LimitSpeed(Dot(listenerVel, toward), vmax);
    params->pitchFactor = (c - vl * factor) / (c - vs * factor);
  } else {
    params->pitchFactor = 1.0f;
  }

  // 8 and 9. Panning: a source nearer than the reference distance spreads over all speakers.
  if (!pan) {
    for (int i = 0; i < speakers; ++i) params->gains[i] = finalGain;
    return;
  }
  float reach = std::max(distance, referenceDistance);
  float x = p.x;
  float z = p.z;
  if (reach > 0.0f) {
    x /= reach;
    z /= reach;
  }
  const float* row = device->panning[PanPosition(x, z)];
  float directional = std::sqrt(x * x + z * z);
  float ambient = (1.0f / std::sqrt(static_cast<float>(speakers))) * (1.0f - directional);
  for (int i = 0; i < speakers; ++i) {
    int channel = device->speakerMap[i];
    params->gains[i] = channel == kChanLowFreq ? finalGain : (row[channel] * directional + ambient) * finalGain;
  }
}
