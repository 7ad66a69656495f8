// The timeline table as the rest of the runner sees it. So far only the timeline names that error
// reports print; timelines themselves arrive with the sequences unit.
#pragma once

// The timeline's name; "<undefined>" for a bad index or an empty slot.
const char* TimeLine_Name(int timeline);
