/*
 * Reads the graphics card's activity through a library loaded at run time. initGpuLoad loads it,
 * looks up its functions and starts it, getGpuLoad queries it, and shutdownGpuLoad stops and
 * unloads it. A non-null adlModule means started, because a failed start goes through unload,
 * which resets it.
 */
#include "game/gpuLoad.h"

#include <cstdint>

#include "cont/DynArray.h"
#include "foundation/heap.h"
#include "foundation/log.h"
#include "platform/win32.h"

const char* gpuLoadLibraryNames[2] = {"libatiadlxx.so", "libatiadlxy.so"};

namespace {

typedef void* (*AdlAlloc)(int);
typedef int (*AdlCreate)(AdlAlloc alloc, int connectedAdaptersOnly);
typedef int (*AdlDestroy)();
typedef int (*AdlActivityGet)(int adapter, int32_t* activity);

HMODULE adlModule = nullptr;
AdlActivityGet adlActivity = nullptr;
// The library's blocks, freed once it is stopped and unloaded.
DynArray<void*> adlBlocks;

// Ten 32-bit fields: the record's size in bytes first, the engine activity fifth.
constexpr int kActivityFields = 10;
constexpr int kActivityPercentField = 4;

void unload() {
  FreeLibrary(adlModule);
  adlModule = nullptr;
  adlActivity = nullptr;
  // The blocks go last, when no library code remains that could touch them.
  for (int i = 0; i < adlBlocks.size(); ++i) alignedFree(adlBlocks[i]);
  adlBlocks.clear();
}

}  // namespace

void* adlMemoryAlloc(int size) {
  // A size of 0 or less asks for one byte; cast directly, a negative size would become a huge one.
  void* block = alignedAlloc(size > 0 ? (size_t)size : 1);
  if (block) adlBlocks.push(block);
  return block;
}

bool initGpuLoad() {
  if (adlModule) return true;
  for (const char* name : gpuLoadLibraryNames) {
    adlModule = LoadLibraryA(name);
    if (adlModule) break;
  }
  if (!adlModule) return false;
  AdlCreate create = reinterpret_cast<AdlCreate>(GetProcAddress(adlModule, "ADL_Main_Control_Create"));
  AdlDestroy destroy = reinterpret_cast<AdlDestroy>(GetProcAddress(adlModule, "ADL_Main_Control_Destroy"));
  FARPROC count = GetProcAddress(adlModule, "ADL_Adapter_NumberOfAdapters_Get");
  adlActivity = reinterpret_cast<AdlActivityGet>(GetProcAddress(adlModule, "ADL_Overdrive5_CurrentActivity_Get"));
  if (!create || !destroy || !count || !adlActivity) {
    unload();
    return false;
  }
  if (create(adlMemoryAlloc, 1) != 0) {
    logMessage("ADL_Main_Control_Create failed!");
    unload();
    return false;
  }
  return true;
}

bool getGpuLoad(int* percent) {
  if (!adlModule || !adlActivity) return false;
  int32_t activity[kActivityFields] = {};
  // The record states its own size, 10 * 4 = 40 bytes, before the call.
  activity[0] = kActivityFields * 4;
  if (adlActivity(0, activity) != 0) return false;
  *percent = activity[kActivityPercentField];
  return true;
}

void shutdownGpuLoad() {
  if (!adlModule) return;
  // The function lives inside the module, so it has to run before unload releases it.
  AdlDestroy destroy = reinterpret_cast<AdlDestroy>(GetProcAddress(adlModule, "ADL_Main_Control_Destroy"));
  if (destroy) destroy();
  unload();
}
