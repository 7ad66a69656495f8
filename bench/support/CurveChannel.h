// The curve channel the sequence benchmarks evaluate: Catmull-Rom through (0, 0), (1/3, 1),
// (2/3, 4), (1, 9), kept alive as a collector root.
#pragma once

#include "core/GarbageCollector.h"
#include "sequence/AnimCurve.h"

inline CAnimCurveChannel* BenchCurveChannel() {
  auto* channel = new CAnimCurveChannel();
  AddGlobalObject(channel);
  channel->m_curveType = eCurveType_CatmullRom;
  CCurvePoint* points[4];
  for (int i = 0; i < 4; ++i) {
    points[i] = new CCurvePoint();
    points[i]->m_x = static_cast<float>(i) / 3.0f;
    points[i]->m_value = static_cast<float>(i * i);
  }
  channel->SetPoints(points, 4);
  return channel;
}
