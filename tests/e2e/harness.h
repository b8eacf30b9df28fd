// The end-to-end tests' harness: pictures and their measures, child processes, and the
// private X session with real input and screenshots.
#pragma once

#include "common.h"
#include "pictures.h"
#include "processes.h"
#include "x_session.h"
