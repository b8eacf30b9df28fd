// The platform's one state (state.h), which StartRuntime and StopRuntime reset, and what outlives
// the resets; the query on it that needs no window system.
#include "state.h"

TPlatformState gPlatform;
TProcessState gProcess;

bool IsGLContextCurrent() { return gPlatform.BoundContext != nullptr; }
