// spEventData: a named event of the skeleton data with its default values.
#pragma once

struct spEventData {
  char* name;
  int intValue;
  float floatValue;
  char* stringValue;  // or null
  char* audioPath;    // or null
  float volume;
  float balance;
};

spEventData* spEventData_create(const char* name);
void spEventData_dispose(spEventData* self);
