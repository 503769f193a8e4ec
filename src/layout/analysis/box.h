// The layout analyses work in the layout stages' box.
#pragma once

#include "layout/box.h"
