// The listener of the mixing layer and the context's distance model (QZOpenAL.h).
#include "audio/ALContext.h"

namespace {

void Set3(float* field, float x, float y, float z) {
  field[0] = x;
  field[1] = y;
  field[2] = z;
}

void SetListener3(ALCcontext* context, ALenum param, float x, float y, float z) {
  if (param == AL_POSITION) Set3(context->listenerPosition, x, y, z);
  else if (param == AL_VELOCITY) Set3(context->listenerVelocity, x, y, z);
  else alSetError(context, AL_INVALID_ENUM);
}

// The negated test also rejects NaN, since NaN >= 0 is false, so a NaN gain sets AL_INVALID_VALUE
// and leaves the gain unchanged.
void SetListenerGain(ALCcontext* context, ALenum param, float value) {
  if (param != AL_GAIN) alSetError(context, AL_INVALID_ENUM);
  else if (!(value >= 0.0f)) alSetError(context, AL_INVALID_VALUE);
  else context->listenerGain = value;
}

}  // namespace

void alListenerf(ALenum param, ALfloat value) {
  WithCurrentContext([=](ALCcontext* context) { SetListenerGain(context, param, value); });
}

void alListener3f(ALenum param, ALfloat x, ALfloat y, ALfloat z) {
  WithCurrentContext([=](ALCcontext* context) { SetListener3(context, param, x, y, z); });
}

// values must hold three floats for position or velocity, one for gain and six for orientation.
void alListenerfv(ALenum param, const ALfloat* values) {
  WithCurrentContext([=](ALCcontext* context) {
    switch (param) {
      case AL_POSITION:
      case AL_VELOCITY:
        SetListener3(context, param, values[0], values[1], values[2]);
        break;
      case AL_GAIN:
        SetListenerGain(context, param, values[0]);
        break;
      // Orientation is read as a forward vector then an up vector, stored as given with no
      // normalising or check, so it never sets an error.
      case AL_ORIENTATION:
        Set3(context->listenerForward, values[0], values[1], values[2]);
        Set3(context->listenerUp, values[3], values[4], values[5]);
        break;
      default:
        alSetError(context, AL_INVALID_ENUM);
        break;
    }
  });
}

void alDistanceModel(ALenum model) {
  WithCurrentContext([=](ALCcontext* context) {
    // Zero is accepted as well as any model in the inclusive range from AL_INVERSE_DISTANCE to
    // AL_EXPONENT_DISTANCE_CLAMPED; anything else leaves the model unchanged.
    if (model == 0 || (model >= AL_INVERSE_DISTANCE && model <= AL_EXPONENT_DISTANCE_CLAMPED)) {
      context->distanceModel = model;
    } else {
      alSetError(context, AL_INVALID_VALUE);
    }
  });
}
