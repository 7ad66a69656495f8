// Comma-separated text files into grids: LoadCSV reads a file (the save area first, then the
// bundle) and makes a new ds_grid of its fields as strings. Lines are the non-empty runs of bytes
// other than CR and LF; fields are separated by commas; a double quote at a field's start quotes
// it (commas inside stay text) and two double quotes in a field stand for one. Numbers stay text.
// The grid is as wide as the first line has fields; cells no field reaches keep their initial
// value, and fields past the width are dropped. Main thread only.
#pragma once

class CDS_Grid;

// The new grid's index; -1 when the file is in neither area or holds no line.
int LoadCSV(const char* fileName);

// The pieces, for the parser's tests and fuzzing: the number of lines of a text (0 for null or
// empty text); the text cut in place (CR and LF become 0) into a new memory-manager array of count
// line starts (null for null or empty text or count <= 0); the number of fields of a line.
int _CountLinesInText(const char* text);
char** _BuildLineList(char* text, int count);
int _GetNumEntriesInLine(const char* line);
// Fills grid gridIndex from the lines; false when gridIndex names no grid (nothing filled).
bool _PopulateDSGrid(char** lines, int count, int unused, int gridIndex);
// A string copy of text in cell (column, row) when grid and text are given and the cell is inside.
void AddStringToGrid(CDS_Grid* grid, int column, int row, const char* text);
