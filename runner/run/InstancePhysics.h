// An instance's physics body made from its object's physics properties: when the instance is
// created in a room with a physics world, and again when it changes object. Main thread only.
#pragma once

class CInstance;
class CRoom;

// True when a body was made: the object uses physics, the instance's sprite exists and the room
// has a world (a shape the library cannot take is reported and makes none).
bool CreatePhysicsBody(CInstance* instance, CRoom* room);
// Drops the instance's body, then makes one when its object uses physics.
void RebuildPhysicsBody(CInstance* instance, CRoom* room);
