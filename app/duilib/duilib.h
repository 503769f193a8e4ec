#pragma once

// The window toolkit in one include.

#include "duilib/canvas.h"
#include "duilib/containers.h"
#include "duilib/control.h"
#include "duilib/controls.h"
#include "duilib/defs.h"
#include "duilib/manager.h"
#include "duilib/window.h"
