// Particle systems as the room drawing reaches them: the depths of the systems that draw
// automatically, drawing the systems of one depth, and drawing one system. Particle systems are
// not built yet: no system exists, so there is no depth to draw and nothing is drawn.
// Main thread only.
#pragma once

// The largest depth of an automatically drawn system; -1e9 when there is none.
float ParticleSystem_LargestDepth();
// The largest such depth below depth; -1e9 when there is none.
float ParticleSystem_NextDepth(float depth);
// Draws the automatically drawn systems within 0.01 of depth.
void ParticleSystem_DrawDepth(float depth);
// Draws one system when it draws automatically.
void ParticleSystem_AutoDraw(int id);
