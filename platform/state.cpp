// The platform's one state (state.h); StartRuntime and StopRuntime reset it. The query on it
// that needs no window system.
#include "state.h"

TPlatformState gPlatform;

bool IsGLContextCurrent() { return gPlatform.BoundContext != nullptr; }
