// The platform's one state (state.h); StartRuntime and StopRuntime reset it.
#include "state.h"

TPlatformState gPlatform;
