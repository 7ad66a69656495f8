// Painters of the world's art (ArtWorld.cpp): pickups, the barrier, enemy shots and bursts, and the
// skills' effects.
#pragma once

#include "Canvas.h"

namespace game_assets {

void PaintPower(Canvas& c, int frame);
void PaintCoin(Canvas& c, int frame);
void PaintPowerUp(Canvas& c, int frame, int slot);  // slot 0 attack, 1 defense, 2 support
void PaintBarrier(Canvas& c, int frame);
void PaintBarrierStatic(Canvas& c, int frame);
void PaintEnemyShot(Canvas& c, int frame);
void PaintVoidHole(Canvas& c, int frame);
void PaintBurst(Canvas& c, int frame, int frames, int core, int edge);
void PaintEmergencyShot(Canvas& c, int frame);
void PaintLaser(Canvas& c, int frame);
void PaintTornado(Canvas& c, int frame);
void PaintFireball(Canvas& c, int frame);
void PaintFirewall(Canvas& c, int frame);
void PaintSword(Canvas& c, int frame);
void PaintPulse(Canvas& c, int frame);
void PaintShield(Canvas& c, int frame);
void PaintTeleport(Canvas& c, int frame);
void PaintMagnet(Canvas& c, int frame);
void PaintFreeze(Canvas& c, int frame);
void PaintStealth(Canvas& c, int frame);

}  // namespace game_assets
