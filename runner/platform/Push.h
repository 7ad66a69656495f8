// Local push notifications and the names of two other platforms' families. The push queue exists
// but is never delivered here: the push built-ins answer as a platform without notifications, and
// the Windows 8 and Windows UWP names print a notice and answer 0, so games written for those
// targets still load. The queue is guarded by "PushQMutex"; everything else is main thread only.
#pragma once

// The kind of a push event, as the platforms that deliver them number it.
enum ePushEventType : int {};

struct SPushNotificationEvent {
  SPushNotificationEvent(int status, ePushEventType type, const char* text);
  ~SPushNotificationEvent();
  SPushNotificationEvent(const SPushNotificationEvent&) = delete;
  SPushNotificationEvent& operator=(const SPushNotificationEvent&) = delete;

  SPushNotificationEvent* m_pNext = nullptr;
  int m_status;
  ePushEventType m_type;
  char* m_pText;  // memory-manager copy
};

// The queue, newest first.
extern SPushNotificationEvent* g_pPushHead;
// The first call makes the lock and empties the queue; later calls do nothing.
void Push_InitQueue();
// Queues a copy of the text at the head (logging its type).
void Push_SendEvent(bool status, ePushEventType type, const char* text);
// Delivers nothing on this platform: queued events stay queued.
void Push_DispatchEvents();

// Registers the push built-ins (logging "InitPushFunctions...") and the other platforms' names.
void InitPushFunctions();
void InitMetroFunctions();
