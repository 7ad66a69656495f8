// Drawing the layers of a room, and the legacy depth-sorted drawing of a room without layers.
//
// DrawRoomLayers visits the layers from the largest depth to the smallest (the room's layer list
// from its end), wraps each visible one in its bracket (effect, shader, begin and end scripts) and
// draws its elements in list order by kind: backgrounds, instances (by the instance draw rule of
// RoomWorld.h, up to the first deactivated instance, which ends the layer's walk), legacy tiles,
// sprites, tile maps (TilemapDraw.h), particle systems, tiles and sequences. Instances draw at
// their own positions; every other element adds the layer's offsets (which culling ignores).
//
// A room without layers draws its instances, automatically drawn particle systems and legacy
// tiles as three streams merged by decreasing depth (DoSlowDrawRoom), or through one of two faster
// walks when it has no tiles. Main thread only.
#pragma once

class CLayer;
struct CLayerBackgroundElement;
struct CLayerInstanceElement;
struct CLayerOldTilemapElement;
struct CLayerParticleElement;
struct CLayerSequenceElement;
struct CLayerSpriteElement;
struct CLayerTileElement;
struct tagQZRECT;

void DrawRoomLayers(tagQZRECT* rect);
void DrawLayerBackgroundElement(tagQZRECT* rect, CLayer* layer, CLayerBackgroundElement* element);
// True when the element's instance is deactivated (nothing is drawn then).
bool DrawLayerInstanceElement(tagQZRECT* rect, CLayer* layer, CLayerInstanceElement* element);
void DrawLayerOldTilemapElement(tagQZRECT* rect, CLayer* layer, CLayerOldTilemapElement* element);
void DrawLayerSpriteElement(tagQZRECT* rect, CLayer* layer, CLayerSpriteElement* element);
void DrawLayerParticleElement(tagQZRECT* rect, CLayer* layer, CLayerParticleElement* element);
void DrawLayerTileElement(tagQZRECT* rect, CLayer* layer, CLayerTileElement* element);
// The element's sequence from the evaluation nodes its instance's playback left (SequenceDraw.cpp).
void DrawLayerSequenceElement(tagQZRECT* rect, CLayer* layer, CLayerSequenceElement* element);

// The legacy walks (drawing depth capped at 11000 in the merged walk; the fast walks leave it).
void DoSlowDrawRoom(tagQZRECT* rect);
void DrawInstancesParticlesOnly(tagQZRECT* rect);
void DrawInstancesOnly(tagQZRECT* rect);
