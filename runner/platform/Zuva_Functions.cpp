// The platform family's registration, its stubs, the pause bookkeeping and the platform variables;
// see Zuva_Functions.h.
#include "platform/Zuva_Functions.h"

#include "core/BuiltinResult.h"
#include "core/Console.h"
#include "core/Function.h"
#include "core/Function_JavaScript.h"
#include "core/RValue.h"
#include "core/VariableBuiltIn.h"
#include "platform/AppDelegate.h"
#include "platform/PlatformBackends.h"
#include "platform/PlatformServices.h"
#include "platform/Push.h"
#include "platform/Shell.h"
#include "platform/Zuva_Handlers.h"
#include "run/RunGlobals.h"
#include "run/Startup.h"

// Set for one update after a pause has been raised. UpdateOSEvents sets and clears it, and
// RaiseOSPauseEvent_Metro(false) clears it at once.
bool g_OSPauseEvent = false;

// A stub that answers real 0 whatever its arguments are.
void F_StubFuncReal(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, 0.0); }
// A stub that answers real -1 whatever its arguments are. It marks the names of services this
// platform does not offer.
void F_Platform_Function_Not_Supported(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, -1.0);
}
void F_StubFuncString(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // The result is built through QZCreateString from a null RefString. Which string that gives is
  // decided by QZCreateString.
  QZCreateString(&result, static_cast<RefString*>(nullptr));
}

namespace {

// Short aliases so the table rows below stay on one line each.
constexpr TRoutine kReal0 = F_StubFuncReal;
constexpr TRoutine kNone = F_Platform_Function_Not_Supported;

// One registration: the script name, the routine that answers it, and the argument count passed to
// Function_Add.
struct Row {
  const char* name;
  TRoutine handler;
  int argc;  // -1: any number
};

// Every name of the family in registration order. The names of other platforms and of services
// this platform lacks answer real 0 (kReal0) or real -1 (kNone), so that games written for other
// targets find every name. A name registered twice ("psn_account_id_for_pad") has two entries,
// and the one name longer than a table entry holds is cut by the table and so never found.
const Row kRows[] = {
    // Virtual keys.
    {"Zuva_AddVirtualKey", F_IO_AddVirtualKey, 5}, {"Zuva_DeleteVirtualKey", F_IO_DeleteVirtualKey, 1},
    {"Zuva_ShowVirtualKey", F_IO_ShowVirtualKey, 1}, {"Zuva_HideVirtualKey", F_IO_HideVirtualKey, 1},
    {"virtual_key_add", F_IO_AddVirtualKey, 5}, {"virtual_key_delete", F_IO_DeleteVirtualKey, 1},
    {"virtual_key_show", F_IO_ShowVirtualKey, 1}, {"virtual_key_hide", F_IO_HideVirtualKey, 1},
    // Achievements: no storefront service here.
    {"achievement_available", kReal0, 0}, {"achievement_post_score", kReal0, 2},
    {"achievement_post", kReal0, 2}, {"achievement_increment", kReal0, 2}, {"achievement_event", kReal0, 1},
    {"achievement_login", kReal0, 0}, {"achievement_logout", kReal0, 0}, {"achievement_reset", kReal0, 0},
    {"achievement_show_achievements", kReal0, 0}, {"achievement_show", kReal0, 2},
    {"achievement_show_leaderboards", kReal0, 0}, {"achievement_load_friends", kReal0, 0},
    {"achievement_load_leaderboard", kReal0, 4}, {"achievement_get_pic", kReal0, 1},
    {"achievement_get_info", kReal0, 1}, {"achievement_load_progress", kReal0, 0},
    {"achievement_send_challenge", kReal0, 5}, {"achievement_get_challenges", kReal0, 0},
    {"achievement_show_challenge_notifications", kReal0, 3},
    // Cloud saves and URLs.
    {"cloud_file_save", F_Zuva_CloudFileSave, 2}, {"cloud_string_save", F_Zuva_CloudStringSave, 2},
    {"cloud_synchronise", F_Zuva_CloudSynchronise, 0}, {"Zuva_OpenURL", F_Zuva_OpenURL, 1},
    {"Zuva_OpenURL_ext", F_Zuva_OpenURL_ext, 2}, {"Zuva_OpenURL_full", F_Zuva_OpenURL_full, 3},
    {"url_open", F_Zuva_OpenURL, 1}, {"url_open_ext", F_Zuva_OpenURL_ext, 2},
    {"url_open_full", F_Zuva_OpenURL_full, 3}, {"url_get_domain", F_Zuva_GetDomain, 1},
    // Clickable overlays of the browser runner.
    {"clickable_add", kReal0, 6}, {"clickable_add_ext", kReal0, 8}, {"clickable_change", kReal0, 4},
    {"clickable_change_ext", kReal0, 5}, {"clickable_delete", kReal0, 1}, {"clickable_exists", kReal0, 1},
    {"clickable_set_style", kReal0, 2},
    // Rating, timer, platform and system queries, the video status, DPI and the GUI size.
    {"shop_leave_rating", F_Zuva_LeaveRating, 4}, {"Zuva_GetTimer", F_Zuva_GetTimer, 0},
    {"Zuva_GetPlatform", F_Zuva_GetPlatform, 0}, {"Zuva_GetDevice", F_Zuva_GetDevice, 0},
    {"Zuva_GetCPUDetails", F_Zuva_GetCPUDetails, 0}, {"Zuva_GetConfig", F_Zuva_GetConfig, 0},
    {"get_timer", F_Zuva_GetTimer, 0}, {"os_get_config", F_Zuva_GetConfig, 0},
    {"os_get_info", F_Zuva_OsGetInfo, 0}, {"os_get_language", F_Zuva_GetLanguage, 0},
    {"os_get_region", F_Zuva_GetRegion, 0}, {"os_request_permission", F_Zuva_RequestPermission, 1},
    {"os_check_permission", F_Zuva_CheckPermission, 1}, {"video_status", F_Zuva_VideoStatus, 1},
    {"code_is_compiled", F_CodeIsCompiled, 0}, {"display_get_dpi_x", F_Zuva_GetDPIX, 0},
    {"display_get_dpi_y", F_Zuva_GetDPIY, 0}, {"display_set_gui_size", F_Zuva_SetGUISize, 2},
    {"display_get_gui_width", F_Zuva_GetGUIWidth, 0}, {"display_get_gui_height", F_Zuva_GetGUIHeight, 0},
    {"display_set_gui_maximise", F_Zuva_SetGUIMaximise, 2},
    {"display_set_gui_maximize", F_Zuva_SetGUIMaximise, 2},
    {"achievement_login_status", kReal0, 0},
    // Pointer devices, tilt, keypad, pause and focus, Base64 and digests, network, power, orientation,
    // analytics.
    {"Zuva_MouseCheckButton", F_Zuva_MouseCheckButton, 2},
    {"Zuva_MouseCheckButtonPressed", F_Zuva_MouseCheckButtonPressed, 2},
    {"Zuva_MouseCheckButtonReleased", F_Zuva_MouseCheckButtonReleased, 2}, {"Zuva_MouseX", F_Zuva_MouseX, 1},
    {"Zuva_MouseY", F_Zuva_MouseY, 1}, {"Zuva_MouseXRaw", F_Zuva_MouseXRaw, 1},
    {"Zuva_MouseYRaw", F_Zuva_MouseYRaw, 1}, {"Zuva_GetTiltX", F_Zuva_GetTiltX, 0},
    {"Zuva_GetTiltY", F_Zuva_GetTiltY, 0}, {"Zuva_GetTiltZ", F_Zuva_GetTiltZ, 0},
    {"Zuva_IsKeypadOpen", F_Zuva_IsKeypadOpen, 0}, {"device_mouse_check_button", F_Zuva_MouseCheckButton, 2},
    {"device_mouse_check_button_pressed", F_Zuva_MouseCheckButtonPressed, 2},
    {"device_mouse_check_button_released", F_Zuva_MouseCheckButtonReleased, 2},
    {"device_mouse_x", F_Zuva_MouseX, 1}, {"device_mouse_y", F_Zuva_MouseY, 1},
    {"device_mouse_raw_x", F_Zuva_MouseXRaw, 1}, {"device_mouse_raw_y", F_Zuva_MouseYRaw, 1},
    {"device_mouse_x_to_gui", F_MouseXToGUI, 1}, {"device_mouse_y_to_gui", F_MouseYToGUI, 1},
    {"device_get_tilt_x", F_Zuva_GetTiltX, 0}, {"device_get_tilt_y", F_Zuva_GetTiltY, 0},
    {"device_get_tilt_z", F_Zuva_GetTiltZ, 0}, {"device_is_keypad_open", F_Zuva_IsKeypadOpen, 0},
    {"os_is_paused", F_Zuva_OSPauseEvent, 0}, {"window_has_focus", F_Zuva_OSHasFocus, 0},
    {"base64_encode", F_Zuva_Base64Encode, 1}, {"base64_decode", F_Zuva_Base64Decode, 1},
    {"md5_string_unicode", F_Zuva_MD5Unicode, 1}, {"md5_string_utf8", F_Zuva_MD5Utf8, 1},
    {"md5_file", F_Zuva_MD5File, 1}, {"sha1_string_unicode", F_Zuva_SHA1Unicode, 1},
    {"sha1_string_utf8", F_Zuva_SHA1Utf8, 1}, {"sha1_file", F_Zuva_SHA1File, 1},
    {"os_is_network_connected", F_Zuva_IsNetworkConnected, 0},
    {"os_powersave_enable", F_Zuva_PowersaveEnable, 1}, {"os_lock_orientation", F_Zuva_LockOrientation, 1},
    {"analytics_event", F_Zuva_AnalyticsEvent, 1}, {"analytics_event_ext", F_Zuva_AnalyticsEventExt, -1},
    // Windows Phone live tiles.
    {"winphone_tile_title", kReal0, 1}, {"winphone_tile_count", kReal0, 1},
    {"winphone_tile_back_title", kReal0, 1}, {"winphone_tile_back_content", kReal0, 1},
    {"winphone_tile_back_content_wide", kReal0, 1}, {"winphone_tile_front_image", kReal0, 1},
    {"winphone_tile_front_image_small", kReal0, 1}, {"winphone_tile_front_image_wide", kReal0, 1},
    {"winphone_tile_back_image", kReal0, 1}, {"winphone_tile_back_image_wide", kReal0, 1},
    {"winphone_tile_background_color", kReal0, 1}, {"winphone_tile_background_colour", kReal0, 1},
    {"winphone_tile_icon_image", kReal0, 1}, {"winphone_tile_small_icon_image", kReal0, 1},
    {"winphone_tile_wide_content", kReal0, 2}, {"winphone_tile_cycle_images", kReal0, -1},
    {"winphone_tile_small_background_image", kReal0, 1},
    // Release mode and the application surface.
    {"kql_release_mode", F_KQLReleaseMode, 1},
    {"application_surface_draw_enable", F_KQLApplicationSurfaceDrawEnable, 1},
    {"application_get_position", F_ApplicationGetPos, 0},
    {"application_surface_enable", F_AppSurfaceEnable, 1},
    {"application_surface_is_enabled", F_AppSurfaceIsEnabled, 0},
    // The extension stubs.
    {"extension_stubfunc_real", kReal0, 0},
    {"extension_stubfunc_string", F_StubFuncString, 0},
    // Consoles, Xbox, PlayStation, matchmaking and other platforms' services.
    {"ps4_share_screenshot_enable", kNone, 1}, {"ps4_share_video_enable", kNone, 1},
    {"ps4_touchpad_mouse_enable", kNone, 1}, {"xboxone_get_user_count", kNone, 0},
    {"xboxone_get_user", kNone, 1}, {"xboxone_get_activating_user", kNone, 1},
    {"xboxone_user_is_active", kNone, 1}, {"xboxone_user_is_guest", kNone, 1},
    {"xboxone_user_is_signed_in", kNone, 1}, {"xboxone_user_is_remote", kNone, 1},
    {"xboxone_gamedisplayname_for_user", kNone, 1}, {"xboxone_appdisplayname_for_user", kNone, 1},
    {"xboxone_user_id_for_user", kNone, 1}, {"xboxone_agegroup_for_user", kNone, 1},
    {"xboxone_gamerscore_for_user", kNone, 1}, {"xboxone_reputation_for_user", kNone, 1},
    {"xboxone_user_for_pad", kNone, 1}, {"xboxone_pad_count_for_user", kNone, 1},
    {"xboxone_pad_for_user", kNone, 2}, {"xboxone_sponsor_for_user", kNone, 2},
    {"xboxone_show_account_picker", kNone, 2}, {"xboxone_sprite_add_from_gamerpicture", kNone, 4},
    {"xboxone_show_profile_card_for_user", kNone, 2}, {"xboxone_verify_string_async", kNone, 2},
    {"xboxone_generate_player_session_id", kNone, 0}, {"xboxone_set_savedata_user", kNone, 1},
    {"xboxone_get_savedata_user", kNone, 0}, {"xboxone_get_file_error", kNone, 0},
    {"xboxone_was_terminated", kNone, 0}, {"xboxone_is_suspending", kNone, 0},
    {"xboxone_is_constrained", kNone, 0}, {"xboxone_suspend", kNone, 0}, {"xboxone_show_help", kNone, 1},
    {"xboxone_check_privilege", kNone, 3}, {"xboxone_fire_event", kNone, -1},
    {"xboxone_get_stats_for_user", kNone, -1}, {"xboxone_stats_setup", kNone, 2},
    {"xboxone_stats_set_stat_real", kNone, 3}, {"xboxone_stats_set_stat_int", kNone, 3},
    {"xboxone_stats_set_stat_string", kNone, 3}, {"xboxone_stats_delete_stat", kNone, 2},
    {"xboxone_stats_get_stat", kNone, 2}, {"xboxone_stats_get_stat_names", kNone, 1},
    {"xboxone_stats_add_user", kNone, 1}, {"xboxone_stats_remove_user", kNone, 1},
    {"xboxone_stats_flush_user", kNone, 2}, {"xboxone_stats_get_leaderboard", kNone, 6},
    {"xboxone_stats_get_social_leaderboard", kNone, 7}, {"xboxone_achievements_set_progress", kNone, 3},
    {"xboxone_get_achievement", kNone, 2}, {"xboxseriesxs_set_high_frame_rate", kNone, 1},
    {"xboxseriesxs_get_high_frame_rate", kNone, 0}, {"xboxseriesxs_supports_high_frame_rate", kNone, 0},
    {"xboxone_set_rich_presence", kNone, 3}, {"xboxone_matchmaking_create", kNone, 4},
    {"xboxone_matchmaking_find", kNone, 3}, {"xboxone_matchmaking_start", kNone, 1},
    {"xboxone_matchmaking_stop", kNone, 1}, {"xboxone_matchmaking_session_get_users", kNone, 1},
    {"xboxone_matchmaking_session_leave", kNone, 1}, {"xboxone_matchmaking_send_invites", kNone, 3},
    {"xboxone_matchmaking_set_joinable_session", kNone, 2}, {"xboxone_matchmaking_join_invite", kNone, 4},
    {"xboxone_matchmaking_join_session", kNone, 3}, {"xboxone_matchmaking_set_find_timeout", kNone, 1},
    {"xboxone_chat_add_user_to_channel", kNone, 2}, {"xboxone_chat_remove_user_from_channel", kNone, 2},
    {"xboxone_chat_set_muted", kNone, 2}, {"xboxone_chat_get_muted", kNone, 1},
    {"xboxone_chat_add_user", kNone, 1}, {"xboxone_chat_remove_user", kNone, 1},
    {"xboxone_chat_set_communication_relationship", kNone, 3},
    {"xboxone_set_service_configuration_id", kNone, 1}, {"xboxone_read_player_leaderboard", kNone, 4},
    {"xboxlive_get_user_count", kNone, 0}, {"xboxlive_get_user", kNone, 1},
    {"xboxlive_get_activating_user", kNone, 1}, {"xboxlive_user_is_active", kNone, 1},
    {"xboxlive_user_is_guest", kNone, 1}, {"xboxlive_user_is_signed_in", kNone, 1},
    {"xboxlive_user_is_signing_in", kNone, 1}, {"xboxlive_user_is_remote", kNone, 1},
    {"xboxlive_gamedisplayname_for_user", kNone, 1}, {"xboxlive_appdisplayname_for_user", kNone, 1},
    {"xboxlive_gamertag_for_user", kNone, -1}, {"xboxlive_user_id_for_user", kNone, 1},
    {"xboxlive_agegroup_for_user", kNone, 1}, {"xboxlive_gamerscore_for_user", kNone, 1},
    {"xboxlive_reputation_for_user", kNone, 1}, {"xboxlive_user_for_pad", kNone, 1},
    {"xboxlive_pad_count_for_user", kNone, 1}, {"xboxlive_pad_for_user", kNone, 2},
    {"xboxlive_sponsor_for_user", kNone, 2}, {"xboxlive_show_account_picker", kNone, 2},
    {"xboxlive_sprite_add_from_gamerpicture", kNone, 4}, {"xboxlive_show_profile_card_for_user", kNone, 2},
    {"xboxlive_verify_string_async", kNone, 2}, {"xboxlive_generate_player_session_id", kNone, 0},
    {"xboxlive_read_player_leaderboard", kNone, 4}, {"xboxlive_achievement_show_achievements", kNone, 0},
    {"xboxlive_achievement_load_friends", kNone, 0}, {"xboxlive_achievement_load_leaderboard", kNone, 4},
    {"xboxlive_set_savedata_user", kNone, 1}, {"xboxlive_get_savedata_user", kNone, 0},
    {"xboxlive_get_file_error", kNone, 0}, {"uwp_was_terminated", kNone, 0}, {"uwp_is_suspending", kNone, 0},
    {"uwp_is_constrained", kNone, 0}, {"uwp_suspend", kNone, 0}, {"uwp_show_help", kNone, 1},
    {"uwp_check_privilege", kNone, 3}, {"xboxlive_fire_event", kNone, -1},
    {"xboxlive_get_stats_for_user", kNone, -1}, {"xboxlive_stats_setup", kNone, 2},
    {"xboxlive_stats_set_stat_real", kNone, 3}, {"xboxlive_stats_set_stat_int", kNone, 3},
    {"xboxlive_stats_set_stat_string", kNone, 3}, {"xboxlive_stats_delete_stat", kNone, 2},
    {"xboxlive_stats_get_stat", kNone, 2}, {"xboxlive_stats_get_stat_names", kNone, 1},
    {"xboxlive_stats_add_user", kNone, 1}, {"xboxlive_stats_remove_user", kNone, 1},
    {"xboxlive_stats_flush_user", kNone, 2}, {"xboxlive_stats_get_leaderboard", kNone, 6},
    {"xboxlive_stats_get_social_leaderboard", kNone, 7}, {"xboxlive_achievements_set_progress", kNone, 3},
    {"xboxlive_set_rich_presence", kNone, 3}, {"xboxlive_matchmaking_create", kNone, -1},
    {"xboxlive_matchmaking_find", kNone, -1}, {"xboxlive_matchmaking_start", kNone, 1},
    {"xboxlive_matchmaking_stop", kNone, 1}, {"xboxlive_matchmaking_session_get_users", kNone, 1},
    {"xboxlive_matchmaking_session_leave", kNone, 1}, {"xboxlive_matchmaking_send_invites", kNone, 3},
    {"xboxlive_matchmaking_set_joinable_session", kNone, 2}, {"xboxlive_matchmaking_join_invite", kNone, 4},
    {"xboxlive_matchmaking_join_session", kNone, 3}, {"xboxlive_matchmaking_set_find_timeout", kNone, 1},
    {"xboxlive_chat_add_user_to_channel", kNone, 2}, {"xboxlive_chat_remove_user_from_channel", kNone, 2},
    {"xboxlive_chat_set_muted", kNone, 2}, {"xboxlive_chat_get_muted", kNone, 1},
    {"xboxlive_chat_add_user", kNone, 1}, {"xboxlive_chat_remove_user", kNone, 1},
    {"xboxlive_chat_set_communication_relationship", kNone, 3},
    {"xboxlive_set_service_configuration_id", kNone, 1}, {"psn_save_data_backup", kNone, 2},
    {"psn_get_leaderboard_score_range", kNone, 4}, {"psn_default_user_name", kNone, 0},
    {"psn_name_for_pad", kNone, 1}, {"psn_account_id_for_pad", kNone, 1}, {"psn_unlock_trophy", kNone, 2},
    {"psn_get_trophy_unlock_state", kNone, 1}, {"psn_init_np_libs", kNone, 3}, {"psn_exit_np_libs", kNone, 0},
    {"psn_get_leaderboard_score", kNone, 2}, {"psn_post_leaderboard_score", kNone, 3},
    {"psn_post_leaderboard_score_comment", kNone, 4}, {"psn_check_np_availability", kNone, 2},
    {"psn_tick_error_dialog", kNone, 0}, {"psn_get_friends_scores", kNone, 4},
    {"psn_name_for_user", kNone, 1}, {"psn_default_user", kNone, 0}, {"psn_user_for_pad", kNone, 1},
    {"matchmaking_reset_create_params", kNone, 0}, {"matchmaking_add_create_param", kNone, 2},
    {"matchmaking_session_create", kNone, 2}, {"matchmaking_session_get_users", kNone, 1},
    {"matchmaking_session_get_owner", kNone, 1}, {"matchmaking_session_set_closed", kNone, 1},
    {"matchmaking_session_set_open", kNone, 1}, {"matchmaking_session_set_hidden", kNone, 1},
    {"matchmaking_reset_find_params", kNone, 0}, {"matchmaking_add_find_param", kNone, 3},
    {"matchmaking_session_find", kNone, 0}, {"matchmaking_session_join", kNone, 1},
    {"matchmaking_session_leave", kNone, 1}, {"matchmaking_session_update", kNone, 1},
    {"matchmaking_start", kNone, 2}, {"matchmaking_stop", kNone, 0},
    {"matchmaking_session_invite_start", kNone, 1}, {"matchmaking_send_invites_no_ui", kNone, 4},
    {"matchmaking_send_invites", kNone, 3}, {"matchmaking_tick_invites", kNone, 0},
    {"matchmaking_join_invite", kNone, 1}, {"psn_matchmaking_create_game_session", kNone, 0},
    {"psn_set_content_restriction", kNone, 1}, {"psn_load_modules", kNone, 0},
    {"psn_get_avatar_url", kNone, 1}, {"psn_get_tus_data", kNone, 2}, {"psn_set_tus_data", kNone, 4},
    {"psn_get_tus_variable", kNone, 2}, {"psn_set_tus_variable", kNone, 3}, {"psn_delete_tus_data", kNone, 2},
    {"psn_content_restriction_add", kNone, 2}, {"psn_mask_profanity", kNone, 1}, {"psn_tick", kNone, 0},
    {"psn_init_trophy", kNone, 1}, {"psn_init_leaderboard", kNone, 1}, {"psn_np_status", kNone, 1},
    {"psn_show_error_dialog", kNone, 1}, {"ps4_gamepad_reset_color", kNone, 1},
    {"ps4_gamepad_reset_colour", kNone, 1}, {"pvn_start_movie_recording", kNone, 4},
    {"pvn_stop_movie_recording", kNone, 1}, {"pvn_pause_movie_recording", kNone, 0},
    {"pvn_resume_movie_recording", kNone, 0},
    // Input recording and playback over the input sink.
    {"pvn_record_input_playback", F_pvn_record_input_playback, 1},
    {"pvn_save_input_playback", F_pvn_save_input_playback, 1},
    {"pvn_input_playback", F_pvn_input_playback, 1},
    {"ps5_share_features_enable", kNone, 1}, {"ps5_share_features_disable", kNone, 1},
    {"ps5_gamepad_reset_color", kNone, 1}, {"ps5_gamepad_reset_colour", kNone, 1},
    {"ps5_gamepad_set_vibration_mode", kNone, 2}, {"ps5_gamepad_set_trigger_effect_off", kNone, 2},
    {"ps5_gamepad_set_trigger_effect_feedback", kNone, 3},
    {"ps5_gamepad_set_trigger_effect_weapon", kNone, 5},
    {"ps5_gamepad_set_trigger_effect_vibration", kNone, 5},
    {"ps5_gamepad_get_trigger_effect_state", kNone, 2}, {"ps5_set_high_frame_rate", kNone, 1},
    {"psn_account_id_for_pad", kNone, 1}, {"psn_communication_restriction_status", kNone, 1},
    {"psn_post_uds_event", kNone, 3}, {"video_open", kNone, 1}, {"video_close", kNone, 0},
    {"video_draw", kNone, 0}, {"video_set_volume", kNone, 1}, {"switch_get_operation_mode", kNone, 0},
    {"switch_get_performance_mode", kNone, 0}, {"switch_set_performance_config", kNone, 2},
    {"switch_set_cpu_boost_mode", kNone, 1}, {"switch_get_performance_config", kNone, 1},
    {"switch_language_get_desired_language", kNone, 0}, {"switch_set_local_network_mode", kNone, 1},
    {"switch_controller_vibration_permitted", kNone, 0}, {"switch_controller_show_strap_guide", kNone, 0},
    {"switch_controller_support_show", kNone, 0}, {"switch_controller_support_set_defaults", kNone, 0},
    {"switch_controller_support_set_all", kNone, 8},
    {"switch_controller_support_set_identification_color", kNone, 2},
    {"switch_controller_support_set_identification_colour", kNone, 2},
    {"switch_controller_support_set_show_explain_text", kNone, 1},
    {"switch_controller_support_set_show_identification_colors", kNone, 1},
    {"switch_controller_support_set_show_identification_colours", kNone, 1},
    {"switch_controller_support_set_left_justify", kNone, 1},
    {"switch_controller_support_set_permit_joycon_dual", kNone, 1},
    {"switch_controller_support_set_singleplayer_only", kNone, 1},
    {"switch_controller_support_set_maintain_connections", kNone, 1},
    {"switch_controller_support_set_player_min", kNone, 1},
    {"switch_controller_support_set_player_max", kNone, 1},
    {"switch_controller_support_set_explain_text", kNone, 2},
    {"switch_controller_support_get_player_count", kNone, 0},
    {"switch_controller_support_get_selected_id", kNone, 0},
    {"switch_controller_joycon_set_holdtype", kNone, 1}, {"switch_controller_joycon_get_holdtype", kNone, 0},
    {"switch_controller_joycon_left_connected", kNone, 1},
    {"switch_controller_joycon_right_connected", kNone, 1},
    {"switch_controller_set_supported_styles", kNone, 1},
    {"switch_controller_get_supported_styles", kNone, 0},
    {"switch_controller_set_handheld_activation_mode", kNone, 1},
    {"switch_controller_get_handheld_activation_mode", kNone, 0}, {"switch_controller_vibrate_hd", kNone, 6},
    {"switch_controller_acceleration", kNone, -1}, {"switch_controller_angular_velocity", kNone, -1},
    {"switch_controller_direction", kNone, -1}, {"switch_controller_angle", kNone, -1},
    {"switch_controller_is_at_rest", kNone, -1}, {"switch_controller_get_sixaxis_handle_count", kNone, 1},
    {"switch_controller_set_gyro_zero_drift_mode", kNone, 2},
    {"switch_controller_get_gyro_zero_drift_mode", kNone, 3},
    {"switch_controller_is_sensor_fusion_enabled", kNone, 2},
    {"switch_controller_enable_sensor_fusion", kNone, 3},
    {"switch_controller_set_sensor_fusion_params", kNone, 4},
    {"switch_controller_get_sensor_fusion_params", kNone, 2},
    {"switch_controller_reset_sensor_fusion_params", kNone, 2}, {"switch_screenshot_disable", kNone, 0},
    {"switch_screenshot_enable", kNone, 0}, {"switch_screenshot_set_orientation", kNone, 1},
    {"switch_recording_enable", kNone, 0}, {"switch_recording_disable", kNone, 0},
    {"switch_save_data_mount", kNone, 1}, {"switch_save_data_commit", kNone, 0},
    {"switch_save_data_unmount", kNone, 0}, {"switch_theme_set", kNone, 1},
    {"switch_add_ssl_certificate", kNone, 2}, {"switch_accounts_get_accounts", kNone, 0},
    {"switch_accounts_get_nickname", kNone, 1}, {"switch_accounts_get_handle", kNone, 1},
    {"switch_accounts_open_preselected_user", kNone, 0}, {"switch_accounts_open_user", kNone, 1},
    {"switch_accounts_close_user", kNone, 1}, {"switch_accounts_login_user", kNone, 1},
    {"switch_accounts_is_user_open", kNone, 1}, {"switch_accounts_is_user_online", kNone, 1},
    {"switch_accounts_select_account", kNone, -1}, {"switch_accounts_network_service_available", kNone, 1},
    {"switch_irsensor_get_mode", kNone, 1}, {"switch_irsensor_set_mode", kNone, 2},
    {"switch_accounts_get_netid", kNone, 1}, {"switch_irsensor_common_config_set_all", kNone, 5},
    {"switch_irsensor_common_config_set_exposure_time", kNone, 2},
    {"switch_irsensor_common_config_set_light_target", kNone, 2},
    {"switch_irsensor_common_config_set_gain", kNone, 2},
    {"switch_irsensor_common_config_is_negative_image_used", kNone, 2},
    {"switch_irsensor_cluster_config_set_defaults", kNone, 1},
    {"switch_irsensor_cluster_config_set_window_of_interest", kNone, 5},
    {"switch_irsensor_cluster_config_set_object_pixel_count_min", kNone, 2},
    {"switch_irsensor_cluster_config_set_object_pixel_count_max", kNone, 2},
    {"switch_irsensor_cluster_config_set_object_intensity_min", kNone, 2},
    {"switch_irsensor_cluster_config_set_external_light_filtering", kNone, 2},
    {"switch_irsensor_cluster_create_state_buffer", kNone, 1},
    {"switch_irsensor_moment_config_set_defaults", kNone, 1},
    {"switch_irsensor_moment_config_set_window_of_interest", kNone, 5},
    {"switch_irsensor_moment_config_set_preprocess", kNone, 2},
    {"switch_irsensor_moment_config_set_preprocess_intensity_threshold", kNone, 2},
    {"switch_irsensor_moment_create_state_buffer", kNone, 1},
    {"switch_irsensor_image_config_set_defaults", kNone, 1},
    {"switch_irsensor_image_config_set_format", kNone, 2},
    {"switch_irsensor_image_config_set_orig_format", kNone, 2},
    {"switch_irsensor_image_config_set_trimming_format", kNone, 2},
    {"switch_irsensor_image_config_set_trimming_start", kNone, 3},
    {"switch_irsensor_image_config_set_external_light_filtering", kNone, 2},
    {"switch_irsensor_image_create_state_buffers", kNone, 1},
    {"switch_irsensor_hand_config_set_mode", kNone, 2},
    {"switch_irsensor_hand_create_state_buffers", kNone, 1}, {"switch_bnvib_load", kNone, 1},
    {"switch_bnvib_unload", kNone, 1}, {"switch_bnvib_get_value", kNone, 2},
    {"switch_bnvib_is_looping", kNone, 1}, {"switch_bnvib_get_loop_end_position", kNone, 1},
    {"switch_bnvib_get_loop_interval", kNone, 1}, {"switch_bnvib_get_loop_start_position", kNone, 1},
    {"switch_bnvib_get_length", kNone, 1}, {"switch_bnvib_get_sampling_rate", kNone, 1},
    {"switch_matchmaking_start", kNone, 1}, {"switch_matchmaking_stop", kNone, 1},
    {"switch_matchmaking_session_create", kNone, 7}, {"switch_matchmaking_session_leave", kNone, 2},
    {"switch_matchmaking_session_find", kNone, 3}, {"switch_matchmaking_session_join", kNone, 2},
    {"switch_matchmaking_session_autojoin", kNone, 7}, {"switch_gameserver_login_user", kNone, 3},
    {"switch_gameserver_logout_user", kNone, 1},
    {"switch_controller_get_default joycon_assignment", kNone, 0},
    {"switch_controller_set_default_joycon_assignment", kNone, 1},
    {"switch_controller_start_lr_assignment", kNone, 0}, {"switch_controller_stop_lr_assignment", kNone, 0},
    {"switch_leaderboard_get_scores", kNone, -1}, {"switch_leaderboard_post_score", kNone, 3},
    {"switch_leaderboard_post_common_data", kNone, -1}, {"switch_error_show_os_code", kNone, 1},
    {"switch_error_get_os_code_info", kNone, 1}, {"switch_error_begin", kNone, 0},
    {"switch_error_end", kNone, 0}, {"switch_error_set_application_code", kNone, 1},
    {"switch_error_set_dialog_message", kNone, 1}, {"switch_error_set_fullscreen_message", kNone, 1},
    {"switch_error_set_language_code", kNone, 1}, {"switch_free_communication_start", kNone, 1},
    {"switch_free_communication_end", kNone, 0}, {"switch_free_communication_available", kNone, 0},
    {"switch_check_profanity", kNone, 1}, {"switch_mask_profanity", kNone, 1},

};

// This always reports success, so each getter below hands its value back without a failure path.
bool SetReal(RValue* out, double value) {
  Result_Real(*out, value);
  return true;
}

// The platform variables: read-only (no setter), so assigning one is refused by the table.
bool GET_Zuva_GetPlatform(CInstance*, int, RValue* out) { return SetReal(out, Zuva_GetPlatform_DoWork()); }
// The device value is read again on every access, not cached.
bool GET_Zuva_GetDevice(CInstance*, int, RValue* out) { return SetReal(out, GetDeviceM()); }
bool GET_Zuva_GetOSVersion(CInstance*, int, RValue* out) { return SetReal(out, GetVersionM()); }
// os_browser always reads -1 here.
bool GET_Zuva_GetOSBrowser(CInstance*, int, RValue* out) { return SetReal(out, -1.0); }
// The browser width and height are read on each access, as with the device.
bool GET_Zuva_GetBrowserWidth(CInstance*, int, RValue* out) { return SetReal(out, GetBrowserWidthM()); }
bool GET_Zuva_GetBrowserHeight(CInstance*, int, RValue* out) { return SetReal(out, GetBrowserHeightM()); }

// The built-in registration reaches the push, platform and other-platform families through the
// start-up hooks, at their places in the family order; the quit sequence reaches the family's
// shut-down the same way.
[[maybe_unused]] const bool g_registrationSet = (g_ShellStartupHooks.initPushFunctions = InitPushFunctions,
                                                 g_ShellStartupHooks.initZuvaFunctions = InitZuvaFunctions,
                                                 g_ShellStartupHooks.initMetroFunctions = InitMetroFunctions,
                                                 g_ShellStartupHooks.quitZuvaFunctions = QuitZuvaFunctions, true);

}  // namespace

// The registration order is fixed: InitZuvaFunctionsM first, then every table row in order, then
// the JavaScript family. Any other order changes which entry a repeated name ends up with.
void InitZuvaFunctions() {
  InitZuvaFunctionsM();
  // Each row is added as written, with its own argument count. Rows that share a routine register
  // one name each.
  for (const Row& row : kRows) Function_Add(row.name, row.handler, row.argc, false);
  InitJavaScriptFunctions();
}

void InitZuvaBuiltInVariables() {
  // Each variable gets a getter and a null setter. Every read therefore calls its GET_ routine
  // afresh.
  Variable_BuiltIn_Add("os_type", GET_Zuva_GetPlatform, nullptr, false);
  Variable_BuiltIn_Add("os_device", GET_Zuva_GetDevice, nullptr, false);
  Variable_BuiltIn_Add("os_version", GET_Zuva_GetOSVersion, nullptr, false);
  Variable_BuiltIn_Add("os_browser", GET_Zuva_GetOSBrowser, nullptr, false);
  Variable_BuiltIn_Add("browser_width", GET_Zuva_GetBrowserWidth, nullptr, false);
  Variable_BuiltIn_Add("browser_height", GET_Zuva_GetBrowserHeight, nullptr, false);
}

// The game branches on this id: 1 is the platform it was made for.
int Zuva_GetPlatform_DoWork() { return 1; }

// A two-step latch. A pause raised between updates shows in g_OSPauseEvent for exactly one update
// and is cleared on the next. For example: raised, then update 1 sets it true, update 2 sets it
// false. A raise that arrives before update 2 keeps it true for another update.
void UpdateOSEvents() {
  // The raised flag is cleared as it is taken, so each raise is reported once.
  if (g_OSPauseEventRaised) {
    dbg_csol->Output("Pause event has been registered for this frame\n");
    g_OSPauseEvent = true;
    g_OSPauseEventRaised = false;
  } else if (g_OSPauseEvent) {
    dbg_csol->Output("Pause event has been unregistered\n");
    g_OSPauseEvent = false;
  }
}

void UpdateZuvaFunctions() {
  // The backend's update runs before the pause latch, so a pause it raises in this call is seen in
  // this same update.
  UpdateZuvaFunctionsM();
  UpdateOSEvents();
}

// This only marks the pause. It becomes visible to scripts at the next UpdateOSEvents.
void RaiseOSPauseEvent() { g_OSPauseEventRaised = true; }

// No debugger link exists yet, so nothing can be waiting on one.
void RaiseOSPauseEvent_Metro(bool raise) {
  if (raise) {
    g_OSPauseEventRaised = true;
    return;
  }
  // Unlike the latch, lowering the pause clears both flags and Run_Paused at once, without waiting
  // for the next update.
  g_OSPauseEventRaised = false;
  g_OSPauseEvent = false;
  Run_Paused = false;
}

// Shutdown is left entirely to QuitZuvaFunctionsM. The registered names are not removed here.
void QuitZuvaFunctions() { QuitZuvaFunctionsM(); }
