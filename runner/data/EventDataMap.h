// The map an event reads as event_data: a ds_map handle while a generic event that carries data
// runs (gestures, sequence messages, skeletal animation events), -1 otherwise. It sits here, beside
// the maps it names, because the layers that fill it stand on both sides of the world. Main thread
// only.
#pragma once

extern int g_Generic_EventData;
