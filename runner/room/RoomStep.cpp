// The running room's per-step updates (see Room.h): layer scrolling and the animation of
// background, sprite and tile-map elements early in the step, and the scrolling of the eight
// legacy background slots after drawing. Runs every step: no allocation, no lookups by name.
// Main thread only.
#include <cmath>

#include "core/RuntimeMode.h"
#include "core/Timing.h"
#include "draw/Background.h"
#include "room/Layer.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "sequence/SequenceEvents.h"
#include "sequence/SequencePlayback.h"
#include "sequence/SpriteSequence.h"
#include "skeleton/SkeletonSprite.h"
#include "sprite/Sprite.h"

// The number of frames element animation wraps at: 0 for a missing sprite (the wrap then does
// nothing), the frame count of bitmap and vector sprites, and for a skeleton sprite the frames of
// its default animation (1 without skeleton data).
int _GetSpriteFrames(int sprite) {
  CSprite* data = Sprite_Data(sprite);
  if (data == nullptr) return 0;
  if (data->m_spriteType == 2) {
    const CSkeletonSprite* skeleton = data->m_pSkeletonSprite;
    return skeleton != nullptr && skeleton->HasData() ? static_cast<int>(skeleton->DefaultAnimationFrames(data)) : 1;
  }
  return data->m_numb;
}

namespace {

constexpr int kSpeedPerStep = 1;  // m_speedType: frames per game step; anything else per second

// Advances an image index by its speed (per step, or per second at the given rate) and wraps it
// once into [0, frames).
void AnimateImage(float& imageIndex, float imageSpeed, int speedType, int sprite, double fps) {
  if (speedType == kSpeedPerStep) imageIndex += imageSpeed;
  else if (fps != 0.0) imageIndex += imageSpeed / static_cast<float>(fps);
  const float frames = static_cast<float>(_GetSpriteFrames(sprite));
  if (imageIndex >= frames) imageIndex -= frames;
  else if (imageIndex < 0.0f) imageIndex += frames;
}

// A sprite element whose sprite plays a sequence of its own advances the sequence's position and
// shows the image its frame keyframe holds; the messages passed are queued for the step.
void AnimateSpriteSequence(CLayerSpriteElement* element, const CSprite* sprite, double fps) {
  CSequence* sequence = sprite->m_pSequence;
  const double divisor = sprite->m_playbackSpeedType != 0 ? 1.0 : fps;
  if (divisor == 0.0) return;
  const float old = element->m_sequencePos;
  element->m_sequencePos = static_cast<float>(
      static_cast<double>(old) + static_cast<double>(element->m_sequenceDir) *
                                     (static_cast<double>(sprite->m_playbackSpeed) / divisor) *
                                     static_cast<double>(element->m_imageSpeed));
  if (!std::isfinite(element->m_sequencePos)) element->m_sequencePos = 0.0f;
  bool finished = false, wrapped = false;
  HandleSequenceWrapping(sequence, element->m_sequencePos, element->m_sequenceDir, finished, wrapped);
  if (SpriteSequence_FramesTrack(sequence) != nullptr)
    element->m_imageIndex = SpriteSequence_KeyImageAt(sequence, element->m_sequencePos);
  HandleSpriteMessageEvents(sequence, element->m_id, divisor, sprite->m_playbackSpeed, element->m_sequenceDir, old,
                            element->m_sequencePos);
}

void AnimateTilemap(CLayerTilemapElement* element, double fps) {
  CBackground* tileset = Background_Data(element->m_tilesetIndex);
  // A tile set without animation timing, or no frame rate, leaves the frame counter alone rather
  // than turning it into NaN.
  if (tileset == nullptr || tileset->m_frameTime <= 0 || tileset->m_framesPerTile <= 0 || fps == 0.0) return;
  const double advanced =
      static_cast<double>(element->m_frame) + (1000000.0 / static_cast<double>(tileset->m_frameTime)) / fps;
  element->m_frame = std::fmod(static_cast<float>(advanced), static_cast<float>(tileset->m_framesPerTile));
}

}  // namespace

void CRoom::UpdateLayers() {
  if (!g_isVesk) return;
  for (CLayer* layer = m_Layers.m_pFirst; layer != nullptr; layer = layer->m_pNext) {
    const double fps = g_GameTimer.GetFPS();
    // Layers scroll whether or not they are visible.
    layer->m_xoffset += layer->m_hspeed;
    layer->m_yoffset += layer->m_vspeed;
    // The walk list holds every element but the instances that cannot draw, up to the first
    // deactivated instance: deactivated instance elements sit at the end of every element list,
    // and nothing after them animates. No event runs here, so the list stays up to date.
    const CLayerWalkList& list = CLayerManager::WalkList(layer);
    for (int32_t i = 0; i < list.m_count; ++i) {
      CLayerElementBase* element = list.m_pItems[i];
      switch (element->m_type) {
        case eLayerElementType_Background: {
          CBackKQ2* back = static_cast<CLayerBackgroundElement*>(element)->m_pBackground;
          if (back != nullptr) AnimateImage(back->m_imageIndex, back->m_imageSpeed, back->m_speedType, back->m_spriteIndex, fps);
          break;
        }
        case eLayerElementType_Sprite: {
          auto* sprite = static_cast<CLayerSpriteElement*>(element);
          CSprite* data = Sprite_Data(sprite->m_spriteIndex);
          if (data == nullptr || data->m_pSequence == nullptr)
            AnimateImage(sprite->m_imageIndex, sprite->m_imageSpeed, sprite->m_speedType, sprite->m_spriteIndex, fps);
          else
            AnimateSpriteSequence(sprite, data, fps);
          break;
        }
        case eLayerElementType_Tilemap:
          AnimateTilemap(static_cast<CLayerTilemapElement*>(element), fps);
          break;
        default:
          break;
      }
    }
  }
}

void CRoom::ScrollBackground() {
  for (CBackKQ* back : m_pBackgrounds) {
    back->x += back->hspeed;
    back->y += back->vspeed;
  }
}
