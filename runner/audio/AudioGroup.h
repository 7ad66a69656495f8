// Audio groups: every sound asset belongs to one; group 0 is always loaded, the others are read
// from "audiogroup<n>.dat" beside the data file when the game asks, decoded on a "Audio group load
// thread", and announced by an Other 72 event once ready. The table and the load states belong to
// the main thread; a load thread writes only its group's progress, under the thread's mutex.
#pragma once

#include <cstdint>
#include <vector>

class CThread;
class Mutex;
struct cAudio_Sound;

struct CAudioGroup {
  enum eLoadState { eUnloaded, eLoading, eLoaded, eUnloading };

  ~CAudioGroup();
  int GetLoadProgress();
  void IncLoadCount();
  void SetLoadState(eLoadState state);
  void FreeBuffers();
  // Starts the load thread on the group's sounds.
  bool AsyncDecode();

  eLoadState state = eUnloaded;
  int32_t id = 0;
  int32_t soundCount = 0;
  int32_t soundsListed = 0;
  int32_t soundsPrepared = 0;
  int32_t progress = 0;
  uint8_t* file = nullptr;
  int32_t fileSize = 0;
  char* name = nullptr;
  CThread* thread = nullptr;
  Mutex* mutex = nullptr;
  std::vector<cAudio_Sound*> sounds;
};

class CAudioGroupMan {
 public:
  void CreateGroups(int count);
  void InitSoundLists(const std::vector<cAudio_Sound*>& sounds);
  bool LoadGroup(int i);
  bool UnloadGroup(int i);
  bool IsGroupLoaded(int i);
  double GetLoadProgress(int i);
  const char* GetGroupName(int i);
  CAudioGroup* GetGroup(int i);
  void Update();
  void Finalise();
  int Count() const { return static_cast<int>(m_groups.size()); }

 private:
  std::vector<CAudioGroup*> m_groups;
};

extern CAudioGroupMan g_AudioGroups;

void Audio_PrepareGroup(int i);
void Audio_StopAllGroup(int i);
bool Audio_AllGroupSoundsStopped(int i);
void Audio_SetGainGroup(int i, float gain, int timeMs);
