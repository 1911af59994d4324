// A stand-in for the vendor display library with the four entry points the GPU-load reader
// looks up. FAKE_ADL_CREATE_RESULT sets what the start call returns.
#include <cstdint>
#include <cstdlib>

extern "C" {
int fakeAdlAllocations = 0;
int fakeAdlDestroys = 0;

int ADL_Main_Control_Create(void* (*alloc)(int), int) {
  void* block = alloc(64);
  if (block) ++fakeAdlAllocations;
  const char* r = getenv("FAKE_ADL_CREATE_RESULT");
  return r ? atoi(r) : 0;
}
int ADL_Main_Control_Destroy() { return ++fakeAdlDestroys, 0; }
int ADL_Adapter_NumberOfAdapters_Get(int* n) { return *n = 1, 0; }
// Record: size in bytes first (must be 40), activity in percent fifth.
int ADL_Overdrive5_CurrentActivity_Get(int adapter, int32_t* record) {
  if (adapter != 0 || record[0] != 40) return -1;
  record[4] = 37;
  return 0;
}
}
