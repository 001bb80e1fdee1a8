// The library the stand-in client needs (see StandInClient.cpp).
#ifdef _WIN32
#define STAND_IN_EXPORT extern "C" __declspec(dllexport)
#else
#define STAND_IN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

STAND_IN_EXPORT const char* standInDependencyText() { return "stand-in client with its dependency"; }
