#ifndef FLUTTER_PLATFORM_STANDIN_FLUTTER_EXPORT_H_
#define FLUTTER_PLATFORM_STANDIN_FLUTTER_EXPORT_H_

// Marks the embedding's C entry points. The library that implements them is built
// with FLUTTER_DESKTOP_LIBRARY defined and exports them; everything else imports them.
#if defined(_WIN32)
#if defined(FLUTTER_DESKTOP_LIBRARY)
#define FLUTTER_EXPORT __declspec(dllexport)
#else
#define FLUTTER_EXPORT __declspec(dllimport)
#endif
#else
#define FLUTTER_EXPORT __attribute__((visibility("default")))
#endif

#endif  // FLUTTER_PLATFORM_STANDIN_FLUTTER_EXPORT_H_
