// Loads a data file in process the way start-up does (both passes), with a fake compiled game as
// the game's code. The bytes live, followed by the 0 the runner puts after them, in an allocation
// of exactly that size until the next load, so a read past the end is a heap overflow that the
// sanitizer build reports; what the load filled is freed with them.
#pragma once

#include <cstring>
#include <memory>

#include "core/CompiledCode.h"
#include "core/RuntimeMode.h"
#include "core/Timing.h"
#include "datafile/DataFileWriter.h"
#include "run/CodeTables.h"
#include "run/DataFile.h"
#include "support/FakeGame.h"
#include "support/UnloadGameData.h"

class LoadedData {
 public:
  bool Load(const datafile::Bytes& bytes, FakeGame* game = nullptr) {
    FakeGame::Use(game);
    // What the header sets for the whole run goes back when the data goes, so tests that never
    // load a file see the runner's defaults whatever ran before them.
    if (!data_) {
      savedVesk_ = g_isVesk;
      savedQZC_ = g_fQZC;
      savedFrameRate_ = g_GameTimer.m_FrameRate;
    }
    delete g_pLLVMVars;
    g_pLLVMVars = new SLLVMVars{};
    InitLLVM(g_pLLVMVars);
    g_nLLVMCodeEntries = g_pLLVMVars->pCode ? g_pLLVMVars->nCodeEntries : 0;
    g_fQZC = true;  // as start-up's load sets it
    data_.reset(new uint8_t[bytes.size() + 1]);
    if (!bytes.empty()) std::memcpy(data_.get(), bytes.data(), bytes.size());
    data_[bytes.size()] = 0;
    const int len = static_cast<int>(bytes.size());
    GetResolution(data_.get(), len);
    return LoadGameData(data_.get(), len);
  }
  // The tables read in place from the bytes go with them, and so do the code tables the load
  // took from the fake game: they point into the game, which the test usually ends with, and code
  // entries made later in the process (CCode) would otherwise read its freed table.
  ~LoadedData() {
    if (data_) {
      UnloadGameData();
      g_isVesk = savedVesk_;
      delete g_pLLVMVars;
      g_pLLVMVars = nullptr;
      g_nLLVMCodeEntries = 0;
      g_fQZC = savedQZC_;
      // The header sets the game's speed on the frame clock.
      if (g_GameTimer.m_FrameRate != savedFrameRate_) g_GameTimer.SetFrameRate(savedFrameRate_);
    }
    FakeGame::Use(nullptr);
  }
  const uint8_t* Data() const { return data_.get(); }

 private:
  std::unique_ptr<uint8_t[]> data_;
  bool savedVesk_ = false;
  bool savedQZC_ = true;
  double savedFrameRate_ = 0.0;
};
