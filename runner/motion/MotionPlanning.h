// Motion planning as the motion built-ins call it: straight-line and potential-field steps and
// paths towards a goal, and the motion grids the mp_grid_* built-ins forward to.
//
// target is -3 (all instances, with all choosing every instance or only solid ones) or an object
// or instance whose instances block. The straight-line step is in place; the potential-field
// planner and the motion grids arrive with the motion-planning unit: until then the potential
// step and every path search find nothing and no grid can be made. Main thread only.
#pragma once

class CInstance;
class CPath;

// One step of stepSize straight towards (x, y) when that place is free; true when the goal lay
// within one step (or self already stands on it).
bool Motion_Linear_Step(CInstance* self, float x, float y, float stepSize, int target, bool all);
bool Motion_Potential_Step(CInstance* self, float x, float y, float stepSize, int target, bool all);
// Fill the path with the steps to (x, y) without moving self; true when a path was found.
bool Motion_Linear_Path(CInstance* self, CPath* path, float x, float y, float stepSize, int target, bool all);
bool Motion_Potential_Path(CInstance* self, CPath* path, float x, float y, float stepSize, float factor, int target,
                           bool all);
// Stores the potential-step settings, each raised to at least 1.
void Motion_Potential_Settings(float maxrot, float step, float ahead, bool onspot);

// Motion grids: ids of live grids; -1 when none could be made.
int Motion_Grid_Create(int left, int top, int columns, int rows, int cellWidth, int cellHeight);
void Motion_Grid_Destroy(int id);
void Motion_Grid_ClearAll(int id);
void Motion_Grid_ClearCell(int id, int h, int v);
void Motion_Grid_ClearRectangle(int id, int x1, int y1, int x2, int y2);
void Motion_Grid_AddCell(int id, int h, int v);
int Motion_Grid_GetCell(int id, int h, int v);
void Motion_Grid_AddRectangle(int id, int x1, int y1, int x2, int y2);
void Motion_Grid_AddInstance(int id, CInstance* instance, bool prec);
bool Motion_Grid_Path(int id, CPath* path, int xstart, int ystart, int xgoal, int ygoal, bool diagonal);
void Motion_Grid_Draw(int id);
void Motion_Grid_to_dsGrid(int id, int dsGrid);
// The number of live motion-planning grids; the grid table's size goes to tableSize.
int CountMpGridEntries(int& tableSize);
