// The few FluidSynth 2 entries the runner (and the MIDI benchmark) call, declared here with their
// library's C signatures so that no header or link-time dependency is needed: the library is
// opened at run time (core/DynamicLibrary.h), and these declarations only give the types of the
// pointers bound. The structures are opaque.
#pragma once

#include <cstddef>

extern "C" {

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct _fluid_player_t;
struct _fluid_file_renderer_t;
typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_player_t fluid_player_t;
typedef struct _fluid_file_renderer_t fluid_file_renderer_t;
typedef void (*fluid_log_function_t)(int level, const char* message, void* data);

fluid_settings_t* new_fluid_settings(void);
void delete_fluid_settings(fluid_settings_t* settings);
int fluid_settings_setstr(fluid_settings_t* settings, const char* name, const char* str);
int fluid_settings_setnum(fluid_settings_t* settings, const char* name, double val);
int fluid_settings_setint(fluid_settings_t* settings, const char* name, int val);

fluid_synth_t* new_fluid_synth(fluid_settings_t* settings);
void delete_fluid_synth(fluid_synth_t* synth);
int fluid_synth_sfload(fluid_synth_t* synth, const char* filename, int reset_presets);
int fluid_synth_get_active_voice_count(fluid_synth_t* synth);
int fluid_synth_write_s16(fluid_synth_t* synth, int len, void* lout, int loff, int lincr, void* rout, int roff,
                          int rincr);

fluid_player_t* new_fluid_player(fluid_synth_t* synth);
void delete_fluid_player(fluid_player_t* player);
int fluid_player_add(fluid_player_t* player, const char* midifile);
int fluid_player_play(fluid_player_t* player);
int fluid_player_get_status(fluid_player_t* player);

fluid_file_renderer_t* new_fluid_file_renderer(fluid_synth_t* synth);
void delete_fluid_file_renderer(fluid_file_renderer_t* dev);
int fluid_file_renderer_process_block(fluid_file_renderer_t* dev);

fluid_log_function_t fluid_set_log_function(int level, fluid_log_function_t fun, void* data);
}

// The library's soname (FluidSynth 2's ABI).
constexpr const char* kFluidSynthLibrary = "libfluidsynth.so.3";
// fluid_player_get_status values.
constexpr int kFluidPlayerPlaying = 1;
constexpr int kFluidPlayerStopping = 2;
// Log levels: panic, error, warning, information, debug.
constexpr int kFluidLogLevels = 5;
constexpr int kFluidOk = 0;
