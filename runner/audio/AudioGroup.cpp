// Audio groups (AudioGroup.h): the table, loading a group file and decoding its sounds on a load
// thread, the per-frame update that finishes loads (event 72) and unloads, and the group-wide stop
// and gain.
#include "audio/AudioGroup.h"

#include <cstdio>
#include <cstring>

#include "audio/Audio.h"
#include "audio/AudioGain.h"
#include "audio/AudioNoise.h"
#include "audio/AudioSound.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/Thread.h"
#include "core/WorldConstants.h"
#include "data/AsyncRequest.h"
#include "data/DS_Helpers.h"
#include "data/LoadSave.h"

// The one group table; Audio_PrepareGroup reaches it by id from the load thread, and the play and
// query functions reach it from the main thread.
CAudioGroupMan g_AudioGroups;

namespace {

// Indexed by eLoadState, so the order must stay eUnloaded, eLoading, eLoaded, eUnloading. Used
// only for the message SetLoadState prints when the state changes.
const char* const kStateNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};

// Thread entry. AsyncDecode packs the group id into m_pUserData as a pointer-sized integer, and it
// is cast back to int here. The whole decode of the group then runs on this thread.
void* LoadThread(void* arg) {
  CThread* thread = static_cast<CThread*>(arg);
  Audio_PrepareGroup(static_cast<int>(reinterpret_cast<intptr_t>(thread->m_pUserData)));
  return nullptr;
}

// Little-endian read whatever the host byte order; for example bytes 10 00 00 00 give 16. The
// caller must make sure four bytes are readable at p.
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

// Waits for a running load thread before deleting it, so that thread never touches a freed group.
// The mutex goes after the thread because the thread holds it as its term mutex.
CAudioGroup::~CAudioGroup() {
  if (thread != nullptr) {
    if (thread->m_bRunning) thread->WaitForExit();
    delete thread;
  }
  delete mutex;
  MemoryManager::Free(file);
  MemoryManager::Free(name);
}

// Gives 0 before AsyncDecode has made the mutex. Otherwise progress is read under the lock,
// because the load thread writes it.
int CAudioGroup::GetLoadProgress() {
  if (mutex == nullptr) return 0;
  Mutex_AutoLock lock(mutex);
  return progress;
}

// Runs on the load thread once per prepared sound. Progress is an integer percentage: 3 of 8
// prepared gives 300/8 = 37. A group with no sounds gives 100 rather than dividing by zero. Needs
// the mutex to exist.
void CAudioGroup::IncLoadCount() {
  Mutex_AutoLock lock(mutex);
  ++soundsPrepared;
  progress = soundCount > 0 ? soundsPrepared * 100 / soundCount : 100;
}

// Only real changes are logged. next indexes kStateNames, so it must be a valid state. Entering
// eLoaded joins the load thread; Update takes that step only once the thread no longer reports
// itself running.
void CAudioGroup::SetLoadState(eLoadState next) {
  if (next != state) dbg_csol->Output("Audio group %d -> %s\n", id, kStateNames[next]);
  state = next;
  if (next == eLoaded && thread != nullptr) thread->WaitForExit();
}

// The data pointers are only cleared here, not freed; Update frees the group file right after this
// call.
void CAudioGroup::FreeBuffers() {
  for (cAudio_Sound* sound : sounds) {
    sound->FreeALBuffer();
    sound->m_pData = nullptr;
    sound->m_pOggData = nullptr;
  }
}

// The thread and the mutex are made on the first load and reused by later loads of the same group.
// The mutex is both the thread's term mutex and the progress lock. When Start gives false,
// LoadGroup prepares the sounds on the calling thread instead.
bool CAudioGroup::AsyncDecode() {
  if (thread == nullptr) {
    thread = new CThread();
    mutex = new Mutex("TermMutex");
    thread->m_pTermMutex = mutex;
  }
  return thread->Start(LoadThread, reinterpret_cast<void*>(static_cast<intptr_t>(id)),
                       const_cast<char*>("Audio group load thread"), CThread::eLow);
}

// Finalise runs first, so a second call drops the old groups and waits for their threads. Each
// group's id equals its index.
void CAudioGroupMan::CreateGroups(int count) {
  Finalise();
  for (int i = 0; i < count; ++i) {
    CAudioGroup* group = new CAudioGroup();
    group->id = i;
    m_groups.push_back(group);
  }
}

// Two passes over the sounds. The first sets soundCount, which IncLoadCount divides by; the second
// fills the lists. Null sounds and out-of-range groups are skipped in both passes, so with 3
// groups and sound groups {0,2,2,5} the counts come out 1, 0 and 2, and the sound in group 5 is
// ignored.
void CAudioGroupMan::InitSoundLists(const std::vector<cAudio_Sound*>& sounds) {
  if (m_groups.empty()) return;
  for (CAudioGroup* group : m_groups) {
    group->soundCount = 0;
    group->soundsListed = 0;
    group->sounds.clear();
  }
  for (cAudio_Sound* sound : sounds) {
    if (sound != nullptr && sound->m_group >= 0 && sound->m_group < Count()) ++m_groups[sound->m_group]->soundCount;
  }
  for (cAudio_Sound* sound : sounds) {
    if (sound == nullptr || sound->m_group < 0 || sound->m_group >= Count()) continue;
    CAudioGroup* group = m_groups[sound->m_group];
    group->sounds.push_back(sound);
    ++group->soundsListed;
  }
}

CAudioGroup* CAudioGroupMan::GetGroup(int i) { return i >= 0 && i < Count() ? m_groups[i] : nullptr; }

// Group 0, groups with no sounds, and groups that are not unloaded are refused. The file needs at
// least 16 bytes, "AUDO" at offset 8, and a body length at offset 12 that fits after the header.
// With size 1000 a body of 984 passes and 985 fails. The group keeps the bytes until Update
// unloads it.
bool CAudioGroupMan::LoadGroup(int i) {
  CAudioGroup* group = i >= 1 ? GetGroup(i) : nullptr;
  if (group == nullptr || group->soundCount < 1 || group->state != CAudioGroup::eUnloaded) return false;
  char fileName[128];
  std::snprintf(fileName, sizeof fileName, "audiogroup%d.dat", i);
  int size = 0;
  uint8_t* bytes = LoadSave::ReadBundleFile(fileName, &size);
  if (bytes == nullptr) {
    dbg_csol->Output("Failed to load %s\n", fileName);
    return false;
  }
  // The body length is read only once 16 bytes are known to exist. The size check comes first in
  // the condition, so size - 16 cannot wrap.
  uint32_t body = size >= 16 ? U32(bytes + 12) : 0;
  if (size < 16 || std::memcmp(bytes + 8, "AUDO", 4) != 0 || body == 0 || body > static_cast<uint32_t>(size) - 16 ||
      !Audio_WAVs(bytes + 16, body, bytes, static_cast<size_t>(size), i)) {
    dbg_csol->Output("Format error loading %s\n", fileName);
    MemoryManager::Free(bytes);
    return false;
  }
  // The state and counters are reset before the thread starts, so Update and GetLoadProgress see a
  // fresh load.
  group->file = bytes;
  group->fileSize = size;
  group->SetLoadState(CAudioGroup::eLoading);
  group->soundsPrepared = 0;
  group->progress = 0;
  if (!group->AsyncDecode()) {
    // Without a thread the sounds are prepared here; the update finishes the load as usual.
    Audio_PrepareGroup(i);
  }
  return true;
}

// Only a loaded group can unload. Its voices get the delayed stop; Update frees the buffers once
// none of them is active.
bool CAudioGroupMan::UnloadGroup(int i) {
  CAudioGroup* group = i >= 1 ? GetGroup(i) : nullptr;
  if (group == nullptr || group->state != CAudioGroup::eLoaded) return false;
  group->SetLoadState(CAudioGroup::eUnloading);
  Audio_StopAllGroup(i);
  return true;
}

bool CAudioGroupMan::IsGroupLoaded(int i) {
  if (i == 0) return true;
  CAudioGroup* group = GetGroup(i);
  return group != nullptr && group->state == CAudioGroup::eLoaded;
}

// A percentage from 0 to 100. Unloading and unloaded groups give 0.
double CAudioGroupMan::GetLoadProgress(int i) {
  if (i == 0) return 100.0;
  CAudioGroup* group = GetGroup(i);
  if (group == nullptr) return 0.0;
  if (group->state == CAudioGroup::eLoaded) return 100.0;
  if (group->state == CAudioGroup::eLoading) return group->GetLoadProgress();
  return 0.0;
}

const char* CAudioGroupMan::GetGroupName(int i) {
  CAudioGroup* group = GetGroup(i);
  return group != nullptr && group->name != nullptr ? group->name : "<undefined>";
}

// Starts at 1 because group 0 never changes state. A load ends once there is no thread or it has
// stopped running, and posts a map {type "audiogroup_load", group_id} as an async save/load event.
// An unload can take several ticks while voices in their delayed stop remain active.
void CAudioGroupMan::Update() {
  for (int i = 1; i < Count(); ++i) {
    CAudioGroup* group = m_groups[i];
    if (group->state == CAudioGroup::eLoading && (group->thread == nullptr || !group->thread->m_bRunning)) {
      group->SetLoadState(CAudioGroup::eLoaded);
      int map = CreateDsMap(2, "type", 0.0, "audiogroup_load", "group_id", static_cast<double>(i), nullptr);
      CreateAsynEventWithDSMap(map, ev_async_save_load);
    } else if (group->state == CAudioGroup::eUnloading && Audio_AllGroupSoundsStopped(i)) {
      group->FreeBuffers();
      MemoryManager::Free(group->file);
      group->file = nullptr;
      group->SetLoadState(CAudioGroup::eUnloaded);
    }
  }
}

void CAudioGroupMan::Finalise() {
  for (CAudioGroup* group : m_groups) delete group;
  m_groups.clear();
}

// Runs on the load thread, or on the main thread when no thread started. It walks g_Sounds, not
// the group's list. The lock is taken whenever the mutex exists.
void Audio_PrepareGroup(int i) {
  CAudioGroup* group = g_AudioGroups.GetGroup(i);
  if (group == nullptr) return;
  for (cAudio_Sound* sound : g_Sounds) {
    if (sound == nullptr || sound->m_group != i) continue;
    sound->Prepare(i);
    if (group->mutex != nullptr) group->IncLoadCount();
    else ++group->soundsPrepared;
  }
}

// Skips inactive voices and voices already stopping. Stopping by instance id gives the delayed
// stop.
void Audio_StopAllGroup(int i) {
  for (CNoise* voice : playingsounds) {
    cAudio_Sound* sound = voice->mActive && !voice->Stopping() ? Audio_GetSound(voice->m_soundId) : nullptr;
    if (sound != nullptr && sound->m_group == i) Audio_StopSound(voice->m_instanceId);
  }
}

// Only mActive is checked, so a voice still in its delayed stop holds the group back from
// unloading.
bool Audio_AllGroupSoundsStopped(int i) {
  for (CNoise* voice : playingsounds) {
    cAudio_Sound* sound = voice->mActive ? Audio_GetSound(voice->m_soundId) : nullptr;
    if (sound != nullptr && sound->m_group == i) return false;
  }
  return true;
}

// Sound ids are indices into g_Sounds. Each sound of the group gets the gain, with the fade time,
// on its own.
void Audio_SetGainGroup(int i, float gain, int timeMs) {
  for (size_t id = 0; id < g_Sounds.size(); ++id) {
    if (g_Sounds[id] != nullptr && g_Sounds[id]->m_group == i) Audio_SoundGain(static_cast<int>(id), gain, timeMs);
  }
}

// The chunk holds a count followed by that many 4-byte record offsets into base. A record's first
// word is the offset of a NUL-terminated name, which must end inside base. A chunk of size 12
// allows a count of at most 2. A count of 0 returns before the groups are replaced. A group whose
// name fails the check stays unnamed, and GetGroupName gives "<undefined>" for it.
bool AudioGroup_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base, size_t baseSize) {
  init_csol->Output("AudioGroup_Load()\n");
  if (size < 4) return false;
  uint32_t count = U32(chunk);
  if (count > (size - 4) / 4) return false;
  if (count == 0) return true;
  g_AudioGroups.CreateGroups(static_cast<int>(count));
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t record = U32(chunk + 4 + 4 * i);
    uint32_t nameOffset = record != 0 && record <= baseSize - 4 ? U32(base + record) : 0;
    const void* end = nameOffset != 0 && nameOffset < baseSize ? std::memchr(base + nameOffset, 0, baseSize - nameOffset)
                                                              : nullptr;
    if (end == nullptr) {
      dbg_csol->Output("Audio group %u: its name lies outside the data file\n", i);
      continue;
    }
    g_AudioGroups.GetGroup(static_cast<int>(i))->name = QZStrDup(reinterpret_cast<const char*>(base + nameOffset));
  }
  return true;
}
