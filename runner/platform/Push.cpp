// Push notifications and other platforms' names; see Push.h.
#include "platform/Push.h"

#include <cstring>

#include "core/BuiltinResult.h"
#include "core/Console.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/Thread.h"

// The queue's head. Each new event's m_pNext points to the event queued before it, so the list
// runs newest first.
SPushNotificationEvent* g_pPushHead = nullptr;

namespace {

// Created by the first Push_InitQueue and kept from then on. Push_SendEvent holds it while it
// relinks the head.
Mutex* g_pPushMutex = nullptr;
// Set by the first Push_InitQueue, so that later calls keep the lock and the queue that already
// exist.
bool g_PushInitialised = false;

// Registered as push_local_notification with four arguments. It logs the notice, schedules nothing
// and answers 0.
void F_Push_LocalNotification(RValue& result, CInstance*, CInstance*, int, RValue*) {
  dbg_csol->Output("Push notification functionality not supported on this platform\n");
  Result_Real(result, 0.0);
}
// The queries and changes answer -1, silently.
void F_Push_Unavailable(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, -1.0); }

// Every name in kWin8 is bound to this one routine, so each of those built-ins logs the same
// notice and answers 0, whatever its arguments.
void F_Zuva_Win8_NULL(RValue& result, CInstance*, CInstance*, int, RValue*) {
  dbg_csol->Output("Windows8 functionality not supported\n");
  Result_Real(result, 0.0);
}
// Every name in kUWP is bound here, with the same behaviour as the Windows 8 routine.
void F_Zuva_WinUWP_NULL(RValue& result, CInstance*, CInstance*, int, RValue*) {
  dbg_csol->Output("Windows UWP functionality not supported\n");
  Result_Real(result, 0.0);
}

// One registration row: the built-in's name and the argument count handed to Function_Add.
struct Name {
  const char* name;
  int argc;
};

// The Windows 8 names with their argument counts. InitMetroFunctions registers each of them with
// F_Zuva_Win8_NULL.
const Name kWin8[] = {
    {"win8_livetile_tile_notification", 4}, {"win8_livetile_tile_clear", 0},
    {"win8_livetile_badge_notification", 1}, {"win8_livetile_badge_clear", 0},
    {"win8_livetile_queue_enable", 1}, {"win8_appbar_enable", 1}, {"win8_appbar_add_element", 6},
    {"win8_appbar_remove_element", 1}, {"win8_share_image", 3}, {"win8_share_screenshot", 2},
    {"win8_share_file", 3}, {"win8_share_url", 3}, {"win8_share_text", 3},
    {"win8_settingscharm_add_entry", 2}, {"win8_settingscharm_add_html_entry", 3},
    {"win8_settingscharm_add_xaml_entry", 4}, {"win8_settingscharm_set_xaml_property", 4},
    {"win8_settingscharm_get_xaml_property", 3}, {"win8_settingscharm_remove_entry", 1},
    {"win8_search_enable", 1}, {"win8_search_disable", 0}, {"win8_search_add_suggestions", 1},
    {"win8_device_touchscreen_available", 0}, {"win8_secondarytile_pin", 8}, {"win8_secondarytile_delete", 1},
    {"win8_secondarytile_badge_notification", 2}, {"win8_livetile_notification_begin", 1},
    {"win8_livetile_notification_secondary_begin", 2}, {"win8_livetile_notification_expiry", 1},
    {"win8_livetile_notification_tag", 1}, {"win8_livetile_notification_text_add", 1},
    {"win8_livetile_notification_image_add", 1}, {"win8_livetile_notification_end", 0},};

// The Windows UWP names, registered the same way with F_Zuva_WinUWP_NULL.
const Name kUWP[] = {
    {"uwp_livetile_tile_clear", 0}, {"uwp_livetile_badge_notification", 1}, {"uwp_livetile_badge_clear", 0},
    {"uwp_livetile_queue_enable", 1}, {"uwp_secondarytile_pin", 8}, {"uwp_secondarytile_delete", 1},
    {"uwp_secondarytile_badge_notification", 2}, {"uwp_secondarytile_tile_clear", 1},
    {"uwp_secondarytile_badge_clear", 1}, {"uwp_livetile_notification_begin", 1},
    {"uwp_livetile_notification_secondary_begin", 2}, {"uwp_livetile_notification_expiry", 1},
    {"uwp_livetile_notification_tag", 1}, {"uwp_livetile_notification_text_add", 1},
    {"uwp_livetile_notification_image_add", 1}, {"uwp_livetile_notification_end", 0},
    {"uwp_livetile_notification_template_add", 1}, {"uwp_appbar_enable", 1}, {"uwp_appbar_add_element", 7},
    {"uwp_appbar_remove_element", 1}, {"uwp_device_touchscreen_available", 0},};

}  // namespace

// A null text is stored as an empty copy, so m_pText always holds a memory-manager block for the
// destructor to free.
SPushNotificationEvent::SPushNotificationEvent(int status, ePushEventType type, const char* text)
    : m_status(status), m_type(type), m_pText(QZStrDup(text != nullptr ? text : "")) {}

SPushNotificationEvent::~SPushNotificationEvent() { MemoryManager::Free(m_pText); }

void Push_InitQueue() {
  if (g_PushInitialised) return;
  g_pPushMutex = new Mutex("PushQMutex");
  g_pPushHead = nullptr;
  g_PushInitialised = true;
}

// Push_InitQueue runs before the lock is taken, so the mutex exists when the first sender locks
// it. A true status is stored as 1 and a false one as 0.
void Push_SendEvent(bool status, ePushEventType type, const char* text) {
  auto* event = new SPushNotificationEvent(status ? 1 : 0, type, text);
  dbg_csol->Output("Queue PushEvent: type=%d\n", static_cast<int>(type));
  Push_InitQueue();
  Mutex_AutoLock lock(g_pPushMutex);
  // The new event is linked at the head under the lock, so two senders cannot both read the same
  // old head and lose one of the events.
  event->m_pNext = g_pPushHead;
  g_pPushHead = event;
}

// The body is empty: events stay in g_pPushHead and are never delivered here.
void Push_DispatchEvents() {}

void InitPushFunctions() {
  init_csol->Output("InitPushFunctions...");
  Function_Add("push_local_notification", F_Push_LocalNotification, 4, false);
  Function_Add("push_get_first_local_notification", F_Push_Unavailable, 1, false);
  Function_Add("push_get_next_local_notification", F_Push_Unavailable, 1, false);
  Function_Add("push_cancel_local_notification", F_Push_Unavailable, 1, false);
  Function_Add("push_get_application_badge_number", F_Push_Unavailable, 0, false);
  Function_Add("push_set_application_badge_number", F_Push_Unavailable, 1, false);
}

// All the Windows 8 names are registered first, then all the UWP names, each with its own argument
// count.
void InitMetroFunctions() {
  for (const Name& n : kWin8) Function_Add(n.name, F_Zuva_Win8_NULL, n.argc, false);
  for (const Name& n : kUWP) Function_Add(n.name, F_Zuva_WinUWP_NULL, n.argc, false);
}
