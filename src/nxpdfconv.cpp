// The shared engine is nxpdf_core linked whole; its exported functions are
// defined there (core/api.cpp). This file only gives the library a source.
#include "nxpdf.h"
