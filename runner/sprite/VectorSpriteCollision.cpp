// The point test of vector shapes: the fill triangles of one dictionary shape, placed like a drawn
// shape, against a world point. Outlines and fringes do not count. The placed vertices go to one
// scratch buffer shared by every call (main thread only, not reentrant).
#include <vector>

#include "core/Geometry.h"
#include "sprite/Sprite.h"
#include "sprite/VectorSprite.h"

namespace {

constexpr size_t kMaxMeshPoints = 65536;

std::vector<SWF_Point> g_collisionPoints;

const SWF_Shape* ShapeWithId(const SWF_VectorData& swf, int id) {
  for (const auto& item : swf.m_dictionary)
    if (item->m_id == id) return item->m_kind == kSWFItem_Shape ? static_cast<const SWF_Shape*>(item.get()) : nullptr;
  return nullptr;
}

bool MeshContains(const SWF_ShapeMesh& mesh, const qzMatrix& m, float px, float py) {
  if (mesh.m_vertices.size() > kMaxMeshPoints) return false;
  if (g_collisionPoints.size() < mesh.m_vertices.size()) g_collisionPoints.resize(mesh.m_vertices.size());
  const float a = m.m[0], b = m.m[4], c = m.m[12], d = m.m[1], e = m.m[5], f = m.m[13];
  SWF_Point* out = g_collisionPoints.data();
  for (const SWF_Point& v : mesh.m_vertices) *out++ = {v.x * a + v.y * b + c, v.x * d + v.y * e + f};
  const SWF_Point* p = g_collisionPoints.data();
  const std::vector<uint16_t>& t = mesh.m_triangles;
  // The reader has checked every index against the vertex list.
  for (size_t i = 0; i + 2 < t.size(); i += 3) {
    const SWF_Point &p1 = p[t[i]], &p2 = p[t[i + 1]], &p3 = p[t[i + 2]];
    if (Point_In_Triangle(px, py, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y)) return true;
  }
  return false;
}

}  // namespace

bool CSprite::Collision(int id, float x, float y, float angle, float xscale, float yscale, float px,
                        float py) const {
  const SWF_VectorData* swf = SWF_Data(this);
  if (swf == nullptr) return false;
  const SWF_Shape* shape = ShapeWithId(*swf, id);
  if (shape == nullptr) return false;
  const qzMatrix m = SWF_PlacementMatrix(0, 0, x, y, xscale, yscale, angle);
  for (const SWF_SubShape& sub : shape->m_subShapes)
    for (const SWF_ShapeMesh& mesh : sub.m_meshes)
      if (mesh.m_fillStyle >= 0 && !mesh.m_triangles.empty() && MeshContains(mesh, m, px, py)) return true;
  return false;
}
