// Attaching layer effects to rooms' layers, for the effects manager (effects/EffectsManager.h): a
// layer whose room data carries an effect record gets an instance of the record's type with the
// record's parameter values and mode; a layer without one whose name begins with "effect_" or
// "filter_" gets a full-screen instance of the type "_" + its name. Main thread only.
#pragma once

class CLayer;
class CRoom;

void LayerEffects_SetupLayer(CRoom* room, CLayer* layer);
// Every layer of one room (the running room when null), or of every room.
void LayerEffects_Setup(CRoom* room, bool allRooms);
// Every effect layer of one room (the running room when null), or of every room, loses its
// effect; the room's effect layer list is emptied.
void LayerEffects_Clear(CRoom* room, bool allRooms);
