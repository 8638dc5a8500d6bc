// <windows.h> as the Windows host layer and its tests include it.
#pragma once

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// winbase.h maps this name to ReplaceFileA, which would rename the method.
#undef ReplaceFile
