// The path table; see Path.h. No path exists yet, so every query finds none and no path can be
// made: the editing operations are never reached.
#include "motion/Path.h"

namespace {

const SPathPoint kWayPoint{0.0f, 0.0f, 1.0f};

}  // namespace

void CPath::GetPosition(float /*t*/, float& x, float& y, float& speed) const {
  x = 0.0f;
  y = 0.0f;
  speed = 100.0f;
}

float CPath::XPosition(float /*t*/) const { return 0.0f; }

float CPath::YPosition(float /*t*/) const { return 0.0f; }

float CPath::Speed(float /*t*/) const { return 100.0f; }

int CPath::GetCount() const { return 0; }
int CPath::GetKind() const { return 0; }
bool CPath::GetClosed() const { return true; }
int CPath::GetPrecision() const { return 4; }
const SPathPoint& CPath::GetPoint(int /*index*/) const { return kWayPoint; }
void CPath::SetKind(int) {}
void CPath::SetClosed(bool) {}
void CPath::SetPrecision(int) {}
void CPath::AddPoint(float, float, float) {}
void CPath::InsertPoint(int, float, float, float) {}
void CPath::ChangePoint(int, float, float, float) {}
void CPath::DeletePoint(int) {}
void CPath::Clear() {}
void CPath::Reverse() {}
void CPath::Mirror() {}
void CPath::Flip() {}
void CPath::Rotate(float) {}
void CPath::Scale(float, float) {}
void CPath::Shift(float, float) {}
void CPath::Append(const CPath*) {}

bool Path_Exists(int /*index*/) { return false; }

CPath* Path_Data(int /*index*/) { return nullptr; }

int CountPaths() { return 0; }

int Path_Number() { return 0; }

const char* Path_Name(int /*index*/) { return "<undefined>"; }

int Path_Find(const char* /*name*/) { return -1; }

int Path_Add() { return -1; }

int Path_Duplicate(int /*index*/) { return -1; }

bool Path_Assign(int /*target*/, int /*source*/) { return false; }

bool Path_Delete(int /*index*/) { return false; }
