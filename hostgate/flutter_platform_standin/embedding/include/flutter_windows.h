#ifndef FLUTTER_PLATFORM_STANDIN_FLUTTER_WINDOWS_H_
#define FLUTTER_PLATFORM_STANDIN_FLUTTER_WINDOWS_H_

// The Windows embedding's C interface, as far as plugins built here use it: the
// messenger and the plugin registrar. Engine, view and window functions are not
// part of the stand-in.

#include "flutter_export.h"
#include "flutter_messenger.h"
#include "flutter_plugin_registrar.h"

#endif  // FLUTTER_PLATFORM_STANDIN_FLUTTER_WINDOWS_H_
